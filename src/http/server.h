// The HTTP/1.1 server.
//
// Each connection is served on a thread of its own, so a handler that works
// for minutes (an import, an export) never holds up other requests. Limits:
// the whole request (headers and body) must arrive within the read time-out,
// which is also the idle time of a kept-alive connection; the answer must be
// written within the write time-out, counted from the end of the request's
// headers; headers are capped at 1 MiB and bodies at `bodyLimit` (larger
// ones, chunked ones included, are refused with 413 without being buffered).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "http/router.h"

namespace vintrel::http {

struct ServerOptions {
  std::string host = "0.0.0.0";
  std::string port = "80";
  std::chrono::seconds readTimeout{10};
  std::chrono::seconds writeTimeout{1800};
  uint64_t headerLimit = 1 << 20;
  uint64_t bodyLimit = 32ull << 20;
  // Connections beyond this many at once are closed at once.
  size_t maxConnections = 1024;
};

class Server {
 public:
  Server(std::shared_ptr<const Router> router, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens. Throws std::runtime_error naming the address and the
  // reason when that fails (port taken, no privilege for the port, ...).
  void Listen();
  // The bound port (useful when listening on port 0).
  uint16_t BoundPort() const;
  // Accepts connections until the process ends.
  void Serve();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vintrel::http
