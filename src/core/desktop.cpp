// Desktop opener: xdg-open on Linux, run without a shell so the target is
// one argument whatever characters it holds; the shell's "open" verb on
// Windows. Openings on request limited to local clients and spaced out.
#include "core/desktop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#ifdef _WIN32
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace vintrel {

#ifdef _WIN32

std::optional<std::string> OpenWithDesktop(const std::string& target) {
  int n = MultiByteToWideChar(CP_UTF8, 0, target.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, target.c_str(), -1, wide.data(), n);
  // Values above 32 mean success.
  auto rc = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc > 32) return std::nullopt;
  return "ShellExecute: error " + std::to_string(rc);
}

#else

extern "C" char** environ;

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

#endif

void OpenLaterInBackground(std::vector<std::string> targets) {
  std::thread([targets = std::move(targets)] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (const auto& t : targets) OpenWithDesktop(t);
  }).detach();
}

bool IsLoopbackAddress(std::string_view address) {
  std::string text(address);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  // An IPv4 client of a dual-stack socket: ::ffff:127.x.x.x.
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool OpenForLocalRequest(std::string_view clientAddress, std::vector<std::string> targets) {
  if (!IsLoopbackAddress(clientAddress)) return false;
  using Clock = std::chrono::steady_clock;
  static std::mutex mu;
  static std::optional<Clock::time_point> last;
  {
    std::lock_guard lock(mu);
    auto now = Clock::now();
    if (last && now - *last < std::chrono::seconds(kDesktopOpenIntervalSeconds)) return false;
    last = now;
  }
  OpenLaterInBackground(std::move(targets));
  return true;
}

}  // namespace vintrel
