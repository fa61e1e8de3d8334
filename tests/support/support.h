// Shared helpers of the test programs: temp directories, child processes,
// free ports, a small blocking HTTP client, and a running `vintrel` binary.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vintrel::test {

// A fresh directory under the system temp dir, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& content);
std::string ReadFile(const std::filesystem::path& path);

// A port on 127.0.0.1 that was free a moment ago.
int FreePort();

// A child process with its output captured in files.
class Process {
 public:
  // With `pipeInput`, standard input is a pipe that Write feeds and
  // CloseInput ends; otherwise the child shares the test's.
  Process(const std::vector<std::string>& argv, const std::string& cwd,
          const std::map<std::string, std::string>& extraEnv = {}, bool pipeInput = false);
  ~Process();  // kills the process if still running
  pid_t pid() const { return pid_; }
  void Signal(int sig);
  void Write(const std::string& text);
  void CloseInput();
  // Waits up to `timeout` for the exit; the status as from waitpid, or nothing.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool reaped_ = false;
  std::string outPath_, errPath_;
};

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // First header of that name (case-insensitive), or empty.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// One request on a new connection to 127.0.0.1:port; throws on transport failure.
HttpResponse HttpRequest(int port, const std::string& method, const std::string& target,
                         const std::vector<std::pair<std::string, std::string>>& headers = {},
                         const std::string& body = "");
// The same to another address ("192.0.2.7", "::1"); Host names that address.
HttpResponse HttpRequestAt(const std::string& host, int port, const std::string& method, const std::string& target,
                           const std::vector<std::pair<std::string, std::string>>& headers = {},
                           const std::string& body = "");
// A TCP connection to host:port made from the local address `from` (any
// when empty); the descriptor, or -1 with errno set when it failed.
int ConnectFrom(const std::string& host, int port, const std::string& from = "");
// Sends raw bytes and returns everything the server wrote until it closed
// the connection or `timeout` passed. `from` picks the local address.
std::string RawExchange(int port, const std::string& bytes, std::chrono::milliseconds timeout,
                        const std::string& from = "");

// URL-encodes a value for queries and form bodies.
std::string UrlEncode(const std::string& s);

// The real program started in its own working directory with a config.ini
// holding the port and debug mode (plus any extra settings text).
class App {
 public:
  explicit App(const std::string& extraConfig = "", const std::map<std::string, std::string>& env = {});
  int port() const { return port_; }
  const TempDir& dir() const { return dir_; }
  Process& process() { return *process_; }
  HttpResponse Get(const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers = {});
  HttpResponse Post(const std::string& target, const std::string& body = "",
                    const std::string& contentType = "application/x-www-form-urlencoded");

 private:
  TempDir dir_;
  int port_;
  std::unique_ptr<Process> process_;
};

// Path of the built program (set by the build; VINTREL_TEST_BINARY overrides it).
std::string BinaryPath();

// True when the program under test is the Windows build under Wine
// (scripts/test-windows.sh names it in VINTREL_WIN_EXE): the few checks of
// what only the Linux program does (its desktop opener, its PNG diagrams)
// say so and skip or check the Windows behaviour instead.
bool AgainstWindowsBuild();

}  // namespace vintrel::test
