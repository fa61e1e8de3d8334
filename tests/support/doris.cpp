// The Doris-like catalogue server (see doris.h).
#include "doris.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

namespace vintrel::test {

namespace {

// Tries one TCP connection to the loopback port and closes it at once. It returns true only when
// the connection succeeds, that is, when something listens there.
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

DorisFake::DorisFake(const std::string& catalogPath) : port_(FreePort()) {
  std::string script = std::string(VINTREL_SOURCE_ROOT) + "/tests/support/doris_fake.py";
  // Prefers /usr/bin/python3 and otherwise looks up python3 on PATH. The script gets its port and
  // catalogue path as arguments and runs from "/".
  process_ = std::make_unique<Process>(
      std::vector<std::string>{std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", script,
                               "--port", std::to_string(port_), "--catalog", catalogPath},
      "/");
  // Polls up to 200 times at 50 ms, about 10 s, until the script printed "ready" and the port
  // accepts. If that never happens, ready_ stays false and the constructor returns normally.
  for (int i = 0; i < 200 && !ready_; ++i) {
    if (process_->Stdout().find("ready") != std::string::npos && Accepts(port_)) ready_ = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int DorisFake::Count(const std::string& prefix) const {
  std::istringstream in(Log());
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) ++n;
  return n;
}

void DorisFake::Stop() {
  process_->Signal(SIGKILL);
  // Waits up to 5 s for the killed process to be reaped.
  process_->Wait(std::chrono::seconds(5));
}

}  // namespace vintrel::test
