// Desktop opener on Linux: xdg-open, run without a shell so the target is
// one argument whatever characters it holds.
#include "core/desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace vintrel {

std::optional<std::string> OpenWithDesktop(const std::string& target) {
  std::string program = "xdg-open";
  std::string arg = target;
  char* argv[] = {program.data(), arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener's chatter would land in our log; keep it out.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return "exec: \"" + program + "\": " + std::strerror(rc);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::string("wait: ") + std::strerror(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "signal: " + std::to_string(WTERMSIG(status));
}

void OpenLaterInBackground(std::vector<std::string> targets) {
  std::thread([targets = std::move(targets)] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (const auto& t : targets) OpenWithDesktop(t);
  }).detach();
}

}  // namespace vintrel
