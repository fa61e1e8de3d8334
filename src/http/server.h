// The HTTP/1.1 server.
//
// Connections are served asynchronously by a fixed set of I/O threads, one
// per processor. Handlers that may block (they reach the store, a target
// database, the vendor service or write files) run on a separate pool of
// worker threads, so a long import or export never holds up other requests;
// answers the program makes from memory are made on the I/O thread at once.
// Files of a mount on disk are found, opened and read on a few file threads
// of their own, and sent in pieces of 64 KiB, the next read only once the
// previous piece is written: a connection holds one piece at most, whatever
// the file's size or the client's pace.
//
// Limits, all answered before anything is buffered beyond them:
//  - time: a request (idle wait, headers and body) must arrive within the
//    read time-out; the answer must be written within the write time-out,
//    counted from the end of the request's headers, and a write that makes
//    no progress for the progress time-out closes the connection;
//  - size: see RequestLimits (431, 414, 413); malformed requests get 400;
//  - connections: at most `perAddressConnections` from one client address,
//    `maxConnections` in all, of which the last `loopbackReserve` only for
//    the browser on this machine (127.0.0.1 and ::1; other loopback
//    addresses count as any other). A newcomer that meets a cap takes the
//    place of the connection under that cap that has waited longest for its
//    next request, which is closed; when every connection in its way is at
//    work, the newcomer is closed at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/router.h"
#include "http/wire.h"

namespace vintrel::http {

struct ServerOptions {
  // IP addresses to listen on; "0.0.0.0" or "::" means every interface.
  std::vector<std::string> hosts = {"127.0.0.1", "::1"};
  std::string port = "80";
  std::chrono::seconds readTimeout{10};
  std::chrono::seconds writeTimeout{1800};
  std::chrono::seconds writeProgressTimeout{30};
  RequestLimits limits;
  size_t maxConnections = 4096;
  size_t perAddressConnections = 128;
  size_t loopbackReserve = 512;
  unsigned ioThreads = 0;      // 0: one per processor
  size_t maxWorkers = 64;
  // Requests answered on the I/O thread; every other one goes to a worker
  // (files of a mount on disk go to the file threads either way).
  // Must only say yes to handlers that never wait on anything slow.
  std::function<bool(const Request&)> answersOnIoThread;
};

// A server runs until the process ends: its I/O and worker threads are
// detached and use it, so it is never destroyed while serving.
class Server {
 public:
  Server(std::shared_ptr<const Router> router, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens on every address of the options. An IPv6 address is
  // skipped when the machine has no IPv6 and another address was bound.
  // Throws std::runtime_error naming the address and the reason when an
  // address is not an IP address or cannot be bound (port taken, no
  // privilege for the port, ...).
  void Listen();
  // The bound port (useful when listening on port 0).
  uint16_t BoundPort() const;
  // The bound addresses with their port ("127.0.0.1:8088", "[::1]:8088").
  std::vector<std::string> BoundAddresses() const;
  // Serves on the calling thread and the other I/O threads until the
  // process ends.
  void Serve();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when `host` (an IP address) is on this machine only: 127.0.0.0/8 or ::1.
bool IsLoopbackAddress(const std::string& host);
// True when `host` is "0.0.0.0" or "::" (every interface).
bool IsEveryInterface(const std::string& host);

}  // namespace vintrel::http
