// Running the real binary as a command: with its own environment, standard
// input fed or held open, standard error on a pseudo-terminal when asked;
// and schemas made for one test each on the test MariaDB.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "doris.h"
#include "mariadb.h"
#include "support.h"

namespace vintrel::test {

#define REQUIRE_MARIADB() \
  ASSERT_TRUE(::vintrel::test::TestMariaDb().running()) << ::vintrel::test::TestMariaDb().error()

using Env = std::map<std::string, std::string>;

struct Outcome {
  int status = -1;  // the exit status; -1 when the process did not exit normally in time
  std::string out;
  std::string err;
  // The standard output as JSON (discarded when it is none).
  Json OutJson() const { return Json::parse(out, nullptr, false); }
};

// `vintrel args...` started in `cwd` with the test's environment plus `env`,
// its standard input a pipe.
class Command {
 public:
  Command(const std::vector<std::string>& args, const std::string& cwd, const Env& env = {});
  pid_t pid() const { return process_.pid(); }
  void Write(const std::string& text) { process_.Write(text); }
  // Closes the input and waits for the exit.
  Outcome Wait(std::chrono::seconds timeout = std::chrono::seconds(120));

 private:
  Process process_;
};

// Runs `vintrel args...` to its end, with `input` on standard input.
Outcome Vintrel(const std::vector<std::string>& args, const std::string& cwd, const Env& env = {},
                const std::string& input = "");

// As Vintrel, with standard error on a pseudo-terminal (standard output stays
// a pipe); `out.err` holds what the terminal received.
Outcome VintrelOnTerminal(const std::vector<std::string>& args, const std::string& cwd, const Env& env = {});

// The number of lines of `text`.
size_t LineCount(const std::string& text);
// The distinct lines of `text`.
std::set<std::string> LinesOf(const std::string& text);
bool Contains(const std::string& text, const std::string& part);


// mysql://vintrel@127.0.0.1:<port>/<schema> on the test server.
std::string UrlOf(const std::string& schema);
// The environment giving the test user's password.
Env PasswordEnv();

// Path of a file of this test directory or of the repository.
std::string TestFile(const std::string& name);
std::string SourcePath(const std::string& relative);

// The main of a command test program: runs its tests with `server` (the
// environment starting the program's database server).
int RunCommandTests(int argc, char** argv, ::testing::Environment* server);

}  // namespace vintrel::test
