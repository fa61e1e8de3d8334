// Shared set-up of the target tests (see target_env.h).
#include "target_env.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <sstream>
#include <thread>

namespace vintrel::test {

// Joins VINTREL_SOURCE_ROOT and the relative path with a single slash and does no normalising, so
// a relative path that starts with "/" yields a double slash.
std::string SourcePath(const std::string& relative) { return std::string(VINTREL_SOURCE_ROOT) + "/" + relative; }

// The time zone is fixed to the POSIX rule "XST-8" (eight hours east of UTC) before the database
// environment starts, so results that depend on local time do not depend on the host's zone.
void TargetEnvironment::SetUp() {
  ::setenv("TZ", "XST-8", 1);
  ::tzset();
  MariaDbEnvironment::SetUp();
  // When the test database did not start, the fixture is not loaded and no failure is added here.
  if (!TestMariaDb().running()) return;
  std::string err;
  // A failed fixture load is a non-fatal failure: the tests still run, and the message carries the
  // error text that SqlFile wrote into err.
  if (!TestMariaDb().SqlFile(SourcePath("tests/target/fixture.sql"), &err))
    ADD_FAILURE() << "loading fixture.sql failed: " << err;
}

target::ConnectParams FixtureParams(const std::string& database) {
  auto& db = TestMariaDb();
  // The credentials are the fixed MariaDb constants, and the host and port come from the running
  // instance, with the port passed as text.
  return {MariaDb::kUser, MariaDb::kPassword, db.host(), db.portText(), database};
}

target::DbConn FixtureConn(const std::string& database) {
  auto p = FixtureParams(database);
  target::DbConn c;
  c.User = p.user;
  c.Pwd = p.password;
  c.Host = p.host;
  c.Port = p.port;
  c.DbName = p.database;
  // Every other field is copied from FixtureParams, but the database type is always "mysql".
  c.DbType = "mysql";
  return c;
}

namespace {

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

// The port is chosen in the initializer before the script starts, and the script gets it on its
// command line; python3 is looked up on PATH when /usr/bin/python3 is absent.
DorisFake::DorisFake(const std::string& catalogPath) : port_(FreePort()) {
  process_ = std::make_unique<Process>(
      std::vector<std::string>{std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", SourcePath("tests/support/doris_fake.py"), "--port", std::to_string(port_),
                               "--catalog", catalogPath},
      "/");
  // The loop waits at most 200 × 50 ms = 10 s for both "ready" on stdout and an accepting port. If
  // neither happens in time, ready_ stays false and the constructor still returns normally.
  for (int i = 0; i < 200 && !ready_; ++i) {
    if (process_->Stdout().find("ready") != std::string::npos && Accepts(port_)) ready_ = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Counts the lines of Log() that start with prefix, because rfind(prefix, 0) == 0 is a starts-with
// test; an empty prefix counts every line.
int DorisFake::Count(const std::string& prefix) const {
  std::istringstream in(Log());
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) ++n;
  return n;
}

void DorisFake::Stop() {
  // SIGKILL cannot be caught, so the script gets no chance to clean up; the wait then reaps it for
  // at most 5 s.
  process_->Signal(SIGKILL);
  process_->Wait(std::chrono::seconds(5));
}

}  // namespace vintrel::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vintrel::test::TargetEnvironment);
  return RUN_ALL_TESTS();
}
