// The vendor stub (tests/support/vendor_stub.py) run as a child process.
#pragma once

#include <strings.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace vintrel::test {

using OJson = nlohmann::ordered_json;

class VendorStub {
 public:
  struct Tls {
    std::string cert, key;
  };

  explicit VendorStub(std::optional<Tls> tls = std::nullopt) : port_(FreePort()), tls_(tls.has_value()) {
    record_ = (dir_.path() / "requests.jsonl").string();
    std::vector<std::string> argv{VINTREL_PYTHON, VINTREL_VENDOR_STUB, "--port", std::to_string(port_),
                                  "--record", record_};
    if (tls) argv.insert(argv.end(), {"--tls-cert", tls->cert, "--tls-key", tls->key});
    process_ = std::make_unique<Process>(argv, dir_.str());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (process_->Stdout().find("listening") == std::string::npos) {
      if (process_->Wait(std::chrono::milliseconds(0)))
        throw std::runtime_error("vendor stub exited: " + process_->Stderr());
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("vendor stub did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  int port() const { return port_; }
  std::string BaseUrl(const std::string& host = "127.0.0.1") const {
    return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_);
  }
  // Queues the answer of the next forwarded request (see vendor_stub.py:
  // status, headers, body or bodyHex, framing). Plain-HTTP stubs only.
  void QueueReply(const OJson& reply) const {
    auto res = HttpRequest(port_, "POST", "/_stub/next-reply", {{"Content-Type", "application/json"}}, reply.dump());
    if (res.status != 204) throw std::runtime_error("vendor stub refused the reply: " + res.body);
  }

  // Ends the stub; its port refuses connections afterwards.
  void Stop() { process_.reset(); }

  // Every request the stub received, in order (see vendor_stub.py).
  std::vector<OJson> Records() const {
    std::vector<OJson> out;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(OJson::parse(line));
    }
    return out;
  }

  // All values of a header the stub received in `record`, in order.
  static std::vector<std::string> HeaderValues(const OJson& record, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& h : record["headers"]) {
      if (strcasecmp(h[0].get<std::string>().c_str(), name.c_str()) == 0) values.push_back(h[1]);
    }
    return values;
  }

 private:
  TempDir dir_;
  int port_;
  bool tls_;
  std::string record_;
  std::unique_ptr<Process> process_;
};

}  // namespace vintrel::test
