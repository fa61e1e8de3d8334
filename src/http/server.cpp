// HTTP/1.1 server on Boost.Beast (see server.h). This is the only file that
// sees the network library's HTTP types.
#include "http/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "http/form.h"
#include "http/middleware.h"

namespace vintrel::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Runs one asynchronous operation on the connection's private io_context and
// waits for it, so each connection reads like sequential code while the
// stream's deadline still covers the whole operation.
template <class Start>
beast::error_code RunOp(asio::io_context& ioc, Start&& start) {
  beast::error_code result;
  start([&](beast::error_code ec, std::size_t) { result = ec; });
  ioc.restart();
  ioc.run();
  return result;
}

Request ToRequest(const bhttp::request<bhttp::string_body>& in, const std::string& remoteIp) {
  Request req;
  req.method = std::string(in.method_string());
  req.target = std::string(in.target());
  std::string_view target = req.target;
  size_t q = target.find('?');
  req.rawPath = std::string(target.substr(0, q));
  req.rawQuery = q == std::string_view::npos ? "" : std::string(target.substr(q + 1));
  req.path = PercentDecode(req.rawPath, false).value_or(req.rawPath);
  for (const auto& field : in) req.headers.Add(std::string(field.name_string()), std::string(field.value()));
  req.body = in.body();
  req.remoteIp = remoteIp;
  return req;
}

struct Connection {
  asio::io_context ioc{1};
  beast::tcp_stream stream{ioc};
  beast::flat_buffer buffer;
  std::string remoteIp;
};

// Writes a bare error answer and gives up on the connection.
void WriteRefusal(Connection& conn, bhttp::status status, unsigned version) {
  bhttp::response<bhttp::string_body> res{status, version};
  res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
  res.set(bhttp::field::connection, "close");
  res.body() = std::string(bhttp::obsolete_reason(status));
  res.prepare_payload();
  conn.stream.expires_after(std::chrono::seconds(5));
  RunOp(conn.ioc, [&](auto handler) { bhttp::async_write(conn.stream, res, handler); });
}

bool WriteReply(Connection& conn, const Reply& reply, unsigned version, bool keepAlive) {
  bhttp::response<bhttp::buffer_body> res{static_cast<bhttp::status>(reply.status), version};
  for (const auto& [name, value] : reply.headers.All()) res.insert(name, value);
  if (!reply.headers.Get("Date")) res.set(bhttp::field::date, HttpDate(std::time(nullptr)));
  std::string_view body = reply.view ? *reply.view : std::string_view(reply.body);
  bool bodyless = reply.status == 304 || reply.status == 204 || (reply.status >= 100 && reply.status < 200);
  if (!bodyless) res.content_length(body.size());
  if (reply.omitBody || bodyless) {
    res.body().data = nullptr;
    res.body().size = 0;
  } else {
    res.body().data = const_cast<char*>(body.data());
    res.body().size = body.size();
  }
  res.body().more = false;
  res.keep_alive(keepAlive);
  bhttp::serializer<false, bhttp::buffer_body> sr{res};
  if (reply.omitBody) sr.split(true);
  beast::error_code ec = RunOp(conn.ioc, [&](auto handler) {
    if (reply.omitBody) bhttp::async_write_header(conn.stream, sr, handler);
    else bhttp::async_write(conn.stream, sr, handler);
  });
  return !ec;
}

void ServeConnection(Connection& conn, const Router& router, const ServerOptions& opt) {
  for (;;) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(opt.headerLimit));
    parser.body_limit(opt.bodyLimit);
    // One deadline covers the idle wait, the headers and the body.
    conn.stream.expires_after(opt.readTimeout);
    beast::error_code ec =
        RunOp(conn.ioc, [&](auto handler) { bhttp::async_read_header(conn.stream, conn.buffer, parser, handler); });
    if (ec == bhttp::error::header_limit) return WriteRefusal(conn, bhttp::status::request_header_fields_too_large, 11);
    // A declared length over the limit is already refused while the headers are read.
    if (ec == bhttp::error::body_limit) return WriteRefusal(conn, bhttp::status::payload_too_large, 11);
    if (ec) return;
    auto headersDone = std::chrono::steady_clock::now();
    const auto& head = parser.get();
    if (auto len = parser.content_length(); len && *len > opt.bodyLimit)
      return WriteRefusal(conn, bhttp::status::payload_too_large, head.version());
    if (beast::iequals(head[bhttp::field::expect], "100-continue")) {
      bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, head.version()};
      RunOp(conn.ioc, [&](auto handler) { bhttp::async_write(conn.stream, cont, handler); });
    }
    // Requests without a body are complete once their headers are read.
    if (!parser.is_done()) {
      ec = RunOp(conn.ioc, [&](auto handler) { bhttp::async_read(conn.stream, conn.buffer, parser, handler); });
      if (ec == bhttp::error::body_limit) return WriteRefusal(conn, bhttp::status::payload_too_large, head.version());
      if (ec) return;
    }

    auto& msg = parser.get();
    bool keepAlive = msg.keep_alive();
    unsigned version = msg.version();
    Request req = ToRequest(msg, conn.remoteIp);
    Reply reply;
    router.Handle(req, reply);

    auto elapsed = std::chrono::steady_clock::now() - headersDone;
    auto left = opt.writeTimeout - std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    if (left <= std::chrono::seconds(0)) return;
    conn.stream.expires_after(left);
    if (!WriteReply(conn, reply, version, keepAlive) || !keepAlive) break;
  }
  beast::error_code ignored;
  conn.stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace

struct Server::Impl {
  std::shared_ptr<const Router> router;
  ServerOptions options;
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  std::atomic<size_t> active{0};
};

Server::Server(std::shared_ptr<const Router> router, ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->router = std::move(router);
  impl_->options = std::move(options);
}

Server::~Server() = default;

void Server::Listen() {
  const auto& opt = impl_->options;
  std::string address = opt.host + ":" + opt.port;
  beast::error_code ec;
  tcp::resolver resolver(impl_->ioc);
  auto results = resolver.resolve(opt.host, opt.port.empty() ? "0" : opt.port, tcp::resolver::passive, ec);
  if (ec || results.empty()) throw std::runtime_error("cannot listen on " + address + ": " + ec.message());
  tcp::endpoint ep = results.begin()->endpoint();
  auto& acc = impl_->acceptor;
  acc.open(ep.protocol(), ec);
  if (!ec) acc.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acc.bind(ep, ec);
  if (!ec) acc.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on " + address + ": " + ec.message());
}

uint16_t Server::BoundPort() const { return impl_->acceptor.local_endpoint().port(); }

void Server::Serve() {
  auto& impl = *impl_;
  for (;;) {
    beast::error_code ec;
    tcp::socket socket(impl.ioc);
    impl.acceptor.accept(socket, ec);
    if (ec) {
      // Out of descriptors and similar passing troubles: wait and go on.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (impl.active.load() >= impl.options.maxConnections) continue;  // socket closes here
    socket.set_option(tcp::no_delay(true), ec);
    auto protocol = socket.local_endpoint(ec).protocol();
    std::string remoteIp = socket.remote_endpoint(ec).address().to_string();
    int fd = socket.release(ec);
    if (ec) continue;
    ++impl.active;
    std::thread([&impl, fd, protocol, remoteIp = std::move(remoteIp)] {
      {
        Connection conn;
        conn.remoteIp = remoteIp;
        beast::error_code aec;
        conn.stream.socket().assign(protocol, fd, aec);
        if (!aec) ServeConnection(conn, *impl.router, impl.options);
      }
      --impl.active;
    }).detach();
  }
}

}  // namespace vintrel::http
