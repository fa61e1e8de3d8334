// Process-wide behaviour on Linux (see platform.h).
#include <signal.h>

#include <cstdio>
#include <thread>

#include "core/platform.h"

namespace vintrel::platform {

namespace {

sigset_t QuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void PrepareProcess() { signal(SIGPIPE, SIG_IGN); }

void HoldQuitRequests() {
  // Every thread inherits the mask, so the signals queue for the watcher
  // instead of killing the process.
  sigset_t set = QuitSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WatchQuitRequests(std::function<void()> onQuit) {
  std::thread([onQuit = std::move(onQuit)] {
    sigset_t set = QuitSignals();
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) == 0) onQuit();
    }
  }).detach();
}

bool MoveReplacing(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

}  // namespace vintrel::platform
