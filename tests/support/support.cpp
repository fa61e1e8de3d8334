// Test helpers (see support.h).
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vintrel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  // The process id and a random number keep directories from parallel test programs, and several
  // in one program, apart.
  path_ = fs::temp_directory_path() / ("vintrel-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& path, const std::string& content) {
  // Missing parent directories are created, and an existing file is replaced.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string ReadFile(const fs::path& path) {
  // A missing file gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // sin_port stays 0 from the zeroing above, which asks the kernel to pick any free port.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Closing the socket releases the port, so another process could take it before the caller binds
  // it.
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

Process::Process(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::map<std::string, std::string>& extraEnv, bool pipeInput) {
  // The counter numbers each process's output files within this test program.
  static int counter = 0;
  std::string base = (fs::temp_directory_path() / ("vintrel-proc-" + std::to_string(::getpid()) + "-" +
                                                   std::to_string(++counter)))
                         .string();
  outPath_ = base + ".out";
  errPath_ = base + ".err";
  int input[2] = {-1, -1};
  if (pipeInput && ::pipe(input) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    // Once the duplicated read end is in place, both pipe descriptors are closed. The child then
    // sees end of input when the parent closes its write end.
    if (pipeInput) {
      ::dup2(input[0], 0);
      ::close(input[0]);
      ::close(input[1]);
    }
    // The child starts with default signal handling and an empty mask.
    sigset_t none;
    sigemptyset(&none);
    // The signal mask survives fork and exec, so it is cleared here rather than inherited from the
    // test.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Status 127 also reports an exec failure below, so the parent sees the same status either
    // way.
    if (::chdir(cwd.c_str()) != 0) _exit(127);
    // O_TRUNC starts each output file empty.
    int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // These settings override inherited variables in the child only.
    for (const auto& [k, v] : extraEnv) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only if execvp failed.
    _exit(127);
  }
  // The parent keeps only the write end, so the pipe closes once CloseInput runs.
  if (pipeInput) {
    ::close(input[0]);
    input_ = input[1];
  }
}

void Process::Write(const std::string& text) {
  size_t done = 0;
  // Partial writes are continued. The loop stops once input is closed or a write fails.
  while (input_ >= 0 && done < text.size()) {
    ssize_t n = ::write(input_, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void Process::CloseInput() {
  if (input_ >= 0) ::close(input_);
  // Marking the descriptor -1 makes later Write and CloseInput calls do nothing.
  input_ = -1;
}

Process::~Process() {
  CloseInput();
  // A child never collected by Wait is killed and reaped before its output files are deleted.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::unlink(outPath_.c_str());
  ::unlink(errPath_.c_str());
}

void Process::Signal(int sig) { ::kill(pid_, sig); }

// Polls waitpid without blocking every 10 ms. A zero timeout checks exactly once.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      return status;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string Process::Stdout() const { return ReadFile(outPath_); }
std::string Process::Stderr() const { return ReadFile(errPath_); }

std::string HttpResponse::Header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

bool HttpResponse::HasHeader(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
  return false;
}

namespace {

int Connect(const std::string& host, int port) {
  int fd = ConnectFrom(host, port);
  // errno is still the one left by ConnectFrom.
  if (fd < 0) throw std::runtime_error("connect to " + host + " failed: " + std::string(std::strerror(errno)));
  return fd;
}

void SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL makes a peer that has closed return an error instead of raising SIGPIPE.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    done += static_cast<size_t>(n);
  }
}

std::string ReadUntilClose(int fd, std::chrono::milliseconds timeout) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[65536];
  for (;;) {
    // The deadline covers the whole read, not each wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // A poll timeout or error ends the read with whatever has arrived.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

HttpResponse ParseResponse(const std::string& raw, bool headRequest) {
  HttpResponse res;
  // The blank line is the end of the headers.
  size_t headerEnd = raw.find("\r\n\r\n");
  if (headerEnd == std::string::npos) throw std::runtime_error("incomplete response: " + raw);
  std::istringstream head(raw.substr(0, headerEnd));
  std::string line;
  std::getline(head, line);
  // The status sits at offset 9 of the status line: in "HTTP/1.1 404 Not Found", characters 9 to
  // 11 are "404".
  res.status = std::stoi(line.substr(9, 3));
  while (std::getline(head, line)) {
    // getline leaves the CR of each CRLF, so it is removed here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    res.headers.emplace_back(line.substr(0, colon), value);
  }
  std::string rest = raw.substr(headerEnd + 4);
  // These responses have no body, so anything after the headers is ignored.
  if (headRequest || res.status == 304 || res.status == 204) return res;
  if (strcasecmp(res.Header("Transfer-Encoding").c_str(), "chunked") == 0) {
    size_t pos = 0;
    for (;;) {
      size_t eol = rest.find("\r\n", pos);
      // Each chunk size line is hex: "1a\r\n" means 26 bytes. pos then skips the data and its
      // trailing CRLF. A zero size ends the body, and any trailers are ignored.
      size_t size = std::stoul(rest.substr(pos, eol - pos), nullptr, 16);
      if (size == 0) break;
      res.body += rest.substr(eol + 2, size);
      pos = eol + 2 + size + 2;
    }
  } else {
    // Without chunking the body is all that followed the headers, up to the close.
    res.body = rest;
  }
  return res;
}

}  // namespace

int ConnectFrom(const std::string& host, int port, const std::string& from) {
  sockaddr_storage to{}, local{};
  socklen_t toLen = 0, localLen = 0;
  // Only numeric IPv4 or IPv6 literals are accepted. No host name lookup is done.
  auto fill = [](const std::string& text, int p, sockaddr_storage& out, socklen_t& len) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<uint16_t>(p));
      len = sizeof *v4;
      return true;
    }
    if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<uint16_t>(p));
      len = sizeof *v6;
      return true;
    }
    return false;
  };
  // An address that is not a literal is reported as EINVAL.
  if (!fill(host, port, to, toLen) || (!from.empty() && !fill(from, 0, local, localLen))) {
    errno = EINVAL;
    return -1;
  }
  // The family follows the target, so a from address of the other family fails in bind.
  int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if ((!from.empty() && ::bind(fd, reinterpret_cast<sockaddr*>(&local), localLen) != 0) ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), toLen) != 0) {
    // errno is saved because close may change it before the caller reads it.
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

HttpResponse HttpRequest(int port, const std::string& method, const std::string& target,
                         const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
  return HttpRequestAt("127.0.0.1", port, method, target, headers, body);
}

HttpResponse HttpRequestAt(const std::string& host, int port, const std::string& method, const std::string& target,
                           const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
  int fd = Connect(host, port);
  std::string req = method + " " + target + " HTTP/1.1\r\n";
  bool hasHost = false;
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), "Host") == 0) hasHost = true;
    req += k + ": " + v + "\r\n";
  }
  // IPv6 literals get brackets in the Host header: "::1" and port 8080 give "[::1]:8080".
  std::string hostName = host.find(':') == std::string::npos ? host : "[" + host + "]";
  if (!hasHost) req += "Host: " + hostName + ":" + std::to_string(port) + "\r\n";
  // Connection: close makes the server end the exchange, which ReadUntilClose waits for.
  // Content-Length is always sent, even as 0.
  req += "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  SendAll(fd, req);
  std::string raw = ReadUntilClose(fd, std::chrono::seconds(60));
  ::close(fd);
  return ParseResponse(raw, method == "HEAD");
}

std::string RawExchange(int port, const std::string& bytes, std::chrono::milliseconds timeout,
                        const std::string& from) {
  int fd = ConnectFrom("127.0.0.1", port, from);
  if (fd < 0) throw std::runtime_error("connect failed: " + std::string(std::strerror(errno)));
  // The server may refuse and close before everything was sent; what it
  // answered is still there to read.
  try {
    // A failed send is ignored, so the server's reply to the part it did receive is still read.
    SendAll(fd, bytes);
  } catch (const std::exception&) {
  }
  std::string raw = ReadUntilClose(fd, timeout);
  ::close(fd);
  return raw;
}

std::string UrlEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Unreserved characters stay as they are. Every other byte becomes %XY, so a space turns into
    // %20 and each byte of a multibyte character is encoded on its own.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// VINTREL_TEST_BINARY runs the suites against another build of the program
// (the Windows one under Wine, through tests/support/wine-vintrel.sh).
std::string BinaryPath() {
  const char* other = std::getenv("VINTREL_TEST_BINARY");
  // An unset or empty variable falls back to the built-in path.
  return other && *other ? other : VINTREL_BINARY;
}

bool AgainstWindowsBuild() {
  const char* exe = std::getenv("VINTREL_WIN_EXE");
  return exe && *exe;
}

// dir_ is declared before port_, so the directory exists before config.ini is written into it.
App::App(const std::string& extraConfig, const std::map<std::string, std::string>& env) : port_(FreePort()) {
  WriteFile(dir_.path() / "config.ini",
            "[app]\nport = " + std::to_string(port_) + "\nmode = debug\n" + extraConfig);
  process_ = std::make_unique<Process>(std::vector<std::string>{BinaryPath()}, dir_.str(), env);
  // Ready once the start page answers.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    try {
      // Refused connections throw while the program is still starting, so they are ignored until
      // the deadline.
      if (HttpRequest(port_, "GET", "/").status == 200) return;
    } catch (const std::exception&) {
    }
    // A zero timeout only checks whether the child has already exited, and if so its stderr
    // explains why.
    if (process_->Wait(std::chrono::milliseconds(0)))
      throw std::runtime_error("vintrel exited during start-up: " + process_->Stderr());
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("vintrel did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

HttpResponse App::Get(const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers) {
  return HttpRequest(port_, "GET", target, headers);
}

HttpResponse App::Post(const std::string& target, const std::string& body, const std::string& contentType) {
  // Every POST carries a Content-Type, by default the form encoding.
  return HttpRequest(port_, "POST", target, {{"Content-Type", contentType}}, body);
}

}  // namespace vintrel::test
