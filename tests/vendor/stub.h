// The vendor stub (tests/support/vendor_stub.py) run as a child process, and
// independent digest helpers the tests check the program's output with.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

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

inline std::string HexOf(const unsigned char* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

inline std::string HexOf(const std::string& s) {
  return HexOf(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

inline std::string Md5Hex(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
  return HexOf(d, n);
}

inline std::string HmacSha256(const std::string& key, const std::string& data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), d, &n);
  return std::string(reinterpret_cast<const char*>(d), n);
}

// Decodes unpadded base64url; throws on characters outside the alphabet or on "=".
inline std::string Base64UrlDecode(const std::string& s) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-') v = 62;
    else if (c == '_') v = 63;
    else throw std::runtime_error(std::string("not base64url: ") + c);
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace vintrel::test
