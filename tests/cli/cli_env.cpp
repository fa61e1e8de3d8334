// Running the binary as a command, and the test schemas (see cli_env.h).
#include "cli_env.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

extern char** environ;

namespace vintrel::test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ChildEnvironment(const Env& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name == "VINTREL_PASSWORD" || extra.count(name)) continue;
    out.push_back(entry);
  }
  for (const auto& [k, v] : extra) out.push_back(k + "=" + v);
  return out;
}

std::string TempBase() {
  static std::atomic<int> counter{0};
  return (fs::temp_directory_path() / ("vintrel-cli-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
      .string();
}

bool Accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

Command::Command(const std::vector<std::string>& args, const std::string& cwd, const Env& env) {
  std::string base = TempBase();
  outPath_ = base + ".out";
  errPath_ = base + ".err";
  std::vector<std::string> argv{BinaryPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = ChildEnvironment(env);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(cwd.c_str()) != 0) _exit(127);
    int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(pipeFds[0], 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : envp) e.push_back(s.data());
    e.push_back(nullptr);
    ::execve(a[0], a.data(), e.data());
    _exit(127);
  }
  ::close(pipeFds[0]);
  input_ = pipeFds[1];
}

Command::~Command() {
  CloseInput();
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::unlink(outPath_.c_str());
  ::unlink(errPath_.c_str());
}

void Command::Write(const std::string& text) {
  size_t done = 0;
  while (input_ >= 0 && done < text.size()) {
    ssize_t n = ::write(input_, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void Command::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

Outcome Command::Wait(std::chrono::seconds timeout) {
  CloseInput();
  Outcome o;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reaped_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "vintrel did not end within " << timeout.count() << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  o.out = ReadFile(outPath_);
  o.err = ReadFile(errPath_);
  return o;
}

Outcome Vintrel(const std::vector<std::string>& args, const std::string& cwd, const Env& env,
                const std::string& input) {
  Command c(args, cwd, env);
  c.Write(input);
  return c.Wait();
}

Outcome VintrelOnTerminal(const std::vector<std::string>& args, const std::string& cwd, const Env& env) {
  std::string terminalLog = TempBase() + ".tty";
  std::vector<std::string> argv{"python3", TestFile("on_terminal.py"), terminalLog, BinaryPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  Process p(argv, cwd, env);
  Outcome o;
  auto status = p.Wait(std::chrono::seconds(120));
  if (status && WIFEXITED(*status)) o.status = WEXITSTATUS(*status);
  o.out = p.Stdout();
  o.err = fs::exists(terminalLog) ? ReadFile(terminalLog) : "";
  fs::remove(terminalLog);
  return o;
}

size_t LineCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string NewSchema(const std::string& ddl) {
  static std::atomic<int> counter{0};
  std::string name = "cli_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  TestMariaDb().Sql("CREATE DATABASE `" + name + "`;\nUSE `" + name + "`;\n" + ddl);
  return name;
}

std::string SqlIn(const std::string& schema, const std::string& sql) {
  return TestMariaDb().Sql("USE `" + schema + "`;\n" + sql);
}

std::string UrlOf(const std::string& schema) {
  return "mysql://" + std::string(MariaDb::kUser) + "@127.0.0.1:" + TestMariaDb().portText() + "/" + schema;
}

Env PasswordEnv() { return {{"VINTREL_PASSWORD", MariaDb::kPassword}}; }

std::string TestFile(const std::string& name) { return std::string(CLI_TEST_DIR) + "/" + name; }
std::string SourcePath(const std::string& relative) { return std::string(VINTREL_SOURCE_ROOT) + "/" + relative; }

DorisFake::DorisFake(const std::string& catalogPath) : port_(FreePort()) {
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"python3", SourcePath("tests/support/doris_fake.py"), "--port", std::to_string(port_),
                               "--catalog", catalogPath},
      "/");
  for (int i = 0; i < 200 && !ready_; ++i) {
    if (process_->Stdout().find("ready") != std::string::npos && Accepts(port_)) ready_ = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace vintrel::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vintrel::test::MariaDbEnvironment);
  return RUN_ALL_TESTS();
}
