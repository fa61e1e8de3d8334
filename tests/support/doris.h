// The Doris-like catalogue server of tests/support/doris_fake.py for a test
// program: started on a free loopback port with a catalogue file, stopped
// when destroyed. The catalogue may also make it a hostile or stalling
// server (see the script). Compiled into the test programs that use it, like
// mariadb.cpp, since it finds the script through VINTREL_SOURCE_ROOT.
#pragma once

#include <memory>
#include <string>

#include "support.h"

namespace vintrel::test {

class DorisFake {
 public:
  explicit DorisFake(const std::string& catalogPath);
  int port() const { return port_; }
  // True once the server listens.
  bool ready() const { return ready_; }
  // Lines the server printed so far ("CONNECT ...", "QUERY ...").
  std::string Log() const { return process_->Stdout(); }
  // The number of logged lines starting with `prefix`.
  int Count(const std::string& prefix) const;
  // Kills the server; its open connections end at once.
  void Stop();

 private:
  int port_;
  bool ready_ = false;
  std::unique_ptr<Process> process_;
};

}  // namespace vintrel::test
