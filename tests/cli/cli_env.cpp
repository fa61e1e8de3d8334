// Running the binary as a command, and the test schemas (see cli_env.h).
#include "cli_env.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace vintrel::test {

namespace fs = std::filesystem;

namespace {

// Puts the binary under test in front of the arguments, so its path becomes argv[0] and the
// caller's words follow unchanged.
std::vector<std::string> WithBinary(const std::vector<std::string>& args) {
  std::vector<std::string> argv{BinaryPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

// The process is already running when the constructor returns; the password test reads pid() and
// the child's environment right after construction.
Command::Command(const std::vector<std::string>& args, const std::string& cwd, const Env& env)
    : process_(WithBinary(args), cwd, env, true) {}

// The input is closed before waiting, so a command that reads standard input to its end sees
// end-of-file instead of blocking until the timeout. On a timeout or a death by signal, status
// stays -1, but the output captured so far is still returned for the failure message.
Outcome Command::Wait(std::chrono::seconds timeout) {
  process_.CloseInput();
  Outcome o;
  auto status = process_.Wait(timeout);
  if (!status) ADD_FAILURE() << "vintrel did not end within " << timeout.count() << " s";
  if (status && WIFEXITED(*status)) o.status = WEXITSTATUS(*status);
  o.out = process_.Stdout();
  o.err = process_.Stderr();
  return o;
}

// Writes the whole input first and only then closes it and waits, so a test cannot feed input in
// steps through this helper; Command is used for that.
Outcome Vintrel(const std::vector<std::string>& args, const std::string& cwd, const Env& env,
                const std::string& input) {
  Command c(args, cwd, env);
  c.Write(input);
  return c.Wait();
}

// Runs the binary through a Python helper that gives it a pseudo-terminal and logs what the
// terminal received to a file in a fresh temporary directory. err is read from that log and is
// empty when the log was never written. Unlike Command::Wait, a timeout adds no failure here and
// shows only as status -1.
Outcome VintrelOnTerminal(const std::vector<std::string>& args, const std::string& cwd, const Env& env) {
  TempDir tmp;
  std::string terminalLog = (tmp.path() / "terminal").string();
  std::vector<std::string> argv{"python3", TestFile("on_terminal.py"), terminalLog, BinaryPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  Process p(argv, cwd, env);
  Outcome o;
  auto status = p.Wait(std::chrono::seconds(120));
  if (status && WIFEXITED(*status)) o.status = WEXITSTATUS(*status);
  o.out = p.Stdout();
  o.err = fs::exists(terminalLog) ? ReadFile(terminalLog) : "";
  return o;
}

// Counts newline characters only, so text without a final newline counts one line fewer: "a\nb\n"
// gives 2, "a\nb" gives 1.
size_t LineCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Duplicate lines collapse and order is dropped, which lets tests compare output whose line order
// is not fixed.
std::set<std::string> LinesOf(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The URL carries no password. The port comes from the running test server, so this is meaningful
// only after that server has started.
std::string UrlOf(const std::string& schema) {
  return "mysql://" + std::string(MariaDb::kUser) + "@127.0.0.1:" + TestMariaDb().portText() + "/" + schema;
}

Env PasswordEnv() { return {{"VINTREL_PASSWORD", MariaDb::kPassword}}; }

std::string TestFile(const std::string& name) { return std::string(CLI_TEST_DIR) + "/" + name; }
std::string SourcePath(const std::string& relative) { return std::string(VINTREL_SOURCE_ROOT) + "/" + relative; }

// main passes an environment allocated with new; gtest takes ownership of it through
// AddGlobalTestEnvironment, so the caller must not delete it.
int RunCommandTests(int argc, char** argv, ::testing::Environment* server) {
  // A password in the developer's shell must not reach the commands under
  // test; and a command that ends before reading its input must not end the
  // tests with SIGPIPE.
  ::unsetenv("VINTREL_PASSWORD");
  ::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(server);
  return RUN_ALL_TESTS();
}

}  // namespace vintrel::test
