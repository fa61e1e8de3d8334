// HTTP/1.1 server on Asio (see server.h).
//
// Each I/O thread runs an io_context of its own; the acceptors hand new
// connections to the threads in turn. A connection is a Session: it reads
// with non-blocking calls into a scratch buffer of its thread and waits for
// readiness only when the socket is empty, so an idle connection holds no
// buffer. The bytes are turned into requests and answers by the wire layer
// (wire.h). Deadlines are kept as times on the session and enforced by one
// sweep a second per thread, which is cheaper than re-arming a timer for each
// read and write.
#include "http/server.h"

#include <sys/resource.h>

#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "core/log.h"
#include "http/static_files.h"
#include "http/worker_pool.h"

namespace vintrel::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

constexpr size_t kReadChunk = 64 << 10;
// Writing a refusal and reading what the client still sends after it, so
// that closing does not reset the connection before the refusal is read.
constexpr auto kRefusalWindow = std::chrono::seconds(5);
constexpr size_t kDrainLimit = 4 << 20;
constexpr auto kSweepInterval = std::chrono::seconds(1);
constexpr auto kIdleWorkerExit = std::chrono::seconds(30);
constexpr size_t kDescriptorsForFiles = 256;
// Files on disk are sent in pieces of this size, read on a few threads of
// their own so that handlers waiting on databases never hold them up.
constexpr size_t kFilePiece = 64 << 10;
constexpr size_t kFileThreads = 4;

// Addresses of IPv4 clients reaching an IPv6 socket come as ::ffff:a.b.c.d;
// they count as the IPv4 address.
asio::ip::address Normalized(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a;
}

std::string WithPort(const asio::ip::address& a, uint16_t port) {
  std::string host = a.to_string();
  return (a.is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The addresses a browser on this machine reaches the program's own link
// from. Other loopback addresses (127.0.0.2 ...) are as open to any local
// program, but no browser picks them by itself.
bool IsOwnBrowserAddress(const asio::ip::address& a) {
  if (a.is_v4()) return a.to_v4() == asio::ip::address_v4::loopback();
  return a.to_v6() == asio::ip::address_v6::loopback();
}

class Slot;

// Intrusive list of idle slots, the longest idle first.
struct IdleLinks {
  Slot* prev = nullptr;
  Slot* next = nullptr;
};

class IdleList {
 public:
  explicit IdleList(IdleLinks Slot::*links) : links_(links) {}
  Slot* front() const { return head_; }
  void PushBack(Slot* s);
  void Remove(Slot* s);

 private:
  IdleLinks Slot::*links_;
  Slot* head_ = nullptr;
  Slot* tail_ = nullptr;
};

// One admitted connection, as the admissions see it.
class Slot {
 public:
  Slot(asio::ip::address a, bool own) : address(a), ownBrowser(own) {}
  const asio::ip::address address;
  const bool ownBrowser;  // from 127.0.0.1 or ::1: may use the reserve
  // Ends the connection from any thread; set before the slot first idles.
  std::function<void()> close;

 private:
  friend class Admissions;
  friend class IdleList;
  // Guarded by the admissions' lock.
  bool counted = true;
  bool idle = false;
  IdleLinks everyIdle;     // in the list of every idle connection
  IdleLinks addressIdle;   // in the list of its address's idle connections
};

void IdleList::PushBack(Slot* s) {
  IdleLinks& l = s->*links_;
  l.prev = tail_;
  l.next = nullptr;
  if (tail_) (tail_->*links_).next = s;
  else head_ = s;
  tail_ = s;
}

void IdleList::Remove(Slot* s) {
  IdleLinks& l = s->*links_;
  if (l.prev) (l.prev->*links_).next = l.next;
  else head_ = l.next;
  if (l.next) (l.next->*links_).prev = l.prev;
  else tail_ = l.prev;
  l.prev = l.next = nullptr;
}

// Connections per client address and in all. A connection waiting for its
// next request (idle) holds its place only until a newcomer needs it: at a
// cap, the longest idle connection under that cap is closed to admit the
// newcomer, so idle holders never lock anyone out. Connections at work are
// never closed for another; against them the reserve keeps the last slots
// for the browser on this machine (127.0.0.1, ::1), which other addresses,
// other loopback addresses included, cannot take.
class Admissions {
 public:
  explicit Admissions(const ServerOptions& o)
      : total_(o.maxConnections), perAddress_(o.perAddressConnections), reserve_(o.loopbackReserve) {}

  void LimitTotal(size_t total) { total_ = std::min(total_, total); }

  // Counts one more connection from `a` and answers its slot, after closing
  // the idle connection that stands in its way; nothing when only
  // connections at work stand in its way.
  std::unique_ptr<Slot> Admit(const asio::ip::address& a) {
    bool own = IsOwnBrowserAddress(a);
    auto slot = std::make_unique<Slot>(a, own);
    std::function<void()> closeVictim;
    {
      std::lock_guard lock(mu_);
      PerAddress& mine = byAddress_[a];
      Slot* victim = nullptr;
      bool full = true;
      if (mine.connections >= perAddress_) {
        victim = mine.idle.front();
      } else if (!own && others_ >= OthersCap()) {
        victim = LongestIdle([](const Slot& s) { return !s.ownBrowser; });
      } else if (count_ >= total_) {
        victim = everyIdle_.front();
      } else {
        full = false;
      }
      if (full && !victim) {
        if (mine.connections == 0) byAddress_.erase(a);
        return nullptr;
      }
      if (victim) {
        closeVictim = std::move(victim->close);
        Uncount(*victim);
      }
      ++byAddress_[a].connections;  // `mine` may be gone with the victim's address
      ++count_;
      if (!own) ++others_;
    }
    if (closeVictim) closeVictim();
    return slot;
  }

  // The connection waits for its next request: from now on it may be closed
  // to admit another.
  void Idle(Slot& s) {
    std::lock_guard lock(mu_);
    if (!s.counted || s.idle) return;
    s.idle = true;
    everyIdle_.PushBack(&s);
    byAddress_[s.address].idle.PushBack(&s);
  }

  // The connection received bytes. False when it was closed to admit
  // another meanwhile; it must then end.
  bool Busy(Slot& s) {
    std::lock_guard lock(mu_);
    if (!s.counted) return false;
    Unidle(s);
    return true;
  }

  void Release(Slot& s) {
    std::lock_guard lock(mu_);
    if (s.counted) Uncount(s);
  }

 private:
  struct PerAddress {
    size_t connections = 0;
    IdleList idle{&Slot::addressIdle};
  };
  struct Hash {
    size_t operator()(const asio::ip::address& a) const {
      if (a.is_v4()) return std::hash<uint32_t>()(a.to_v4().to_uint());
      auto b = a.to_v6().to_bytes();
      return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
  };

  size_t OthersCap() const { return total_ > reserve_ ? total_ - reserve_ : 0; }

  // The longest idle connection `wanted` accepts. The ones skipped are the
  // own browser's, no more than its two addresses may hold.
  template <class Pred>
  Slot* LongestIdle(Pred wanted) const {
    for (Slot* s = everyIdle_.front(); s; s = s->everyIdle.next)
      if (wanted(*s)) return s;
    return nullptr;
  }

  void Unidle(Slot& s) {
    if (!s.idle) return;
    s.idle = false;
    everyIdle_.Remove(&s);
    byAddress_[s.address].idle.Remove(&s);
  }

  void Uncount(Slot& s) {
    Unidle(s);
    s.counted = false;
    --count_;
    if (!s.ownBrowser) --others_;
    auto it = byAddress_.find(s.address);
    if (it != byAddress_.end() && --it->second.connections == 0) byAddress_.erase(it);
  }

  std::mutex mu_;
  size_t total_, perAddress_, reserve_;
  size_t count_ = 0;
  size_t others_ = 0;  // connections not from the own browser's addresses
  IdleList everyIdle_{&Slot::everyIdle};
  std::unordered_map<asio::ip::address, PerAddress, Hash> byAddress_;
};

// One counted connection; gives its slot back when dropped.
class Admission {
 public:
  Admission(Admissions& owner, std::unique_ptr<Slot> slot) : owner_(&owner), slot_(std::move(slot)) {}
  Admission(Admission&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), slot_(std::move(o.slot_)) {}
  Admission& operator=(Admission&&) = delete;
  ~Admission() {
    if (owner_) owner_->Release(*slot_);
  }
  const asio::ip::address& address() const { return slot_->address; }
  // Sets how the connection is ended when it is closed for another.
  void OnClosedForAnother(std::function<void()> close) { slot_->close = std::move(close); }
  void Idle() { owner_->Idle(*slot_); }
  bool Busy() { return owner_->Busy(*slot_); }

 private:
  Admissions* owner_;
  std::unique_ptr<Slot> slot_;
};

class Session;

// One I/O thread: its io_context, its connections (for the deadline sweep)
// and a scratch buffer that reads land in.
struct IoThread {
  asio::io_context ctx{1};
  asio::steady_timer sweeper{ctx};
  std::mutex mu;  // the session list: sessions may end on a worker thread
  Session* sessions = nullptr;
  bool sweeping = false;
  std::array<char, kReadChunk> scratch;

  void Link(Session* s);
  void Unlink(Session* s);
  void Sweep();
};

// What every session reads and nothing changes after start-up.
struct Shared {
  const Router& router;
  const ServerOptions& options;
  WorkerPool& workers;
  WorkerPool& files;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(IoThread& io, const Shared& shared, tcp::socket socket, Admission admission)
      : io_(io),
        shared_(shared),
        limits_(shared.options.limits),
        socket_(std::move(socket)),
        admission_(std::move(admission)),
        peer_(admission_.address().to_string()) {}

  ~Session() { io_.Unlink(this); }

  void Start() {
    io_.Link(this);
    admission_.OnClosedForAnother([ctx = &io_.ctx, weak = weak_from_this()] {
      asio::post(*ctx, [weak] {
        if (auto self = weak.lock()) self->Close();
      });
    });
    error_code ec;
    socket_.non_blocking(true, ec);
    if (ec) return Close();
    AwaitRequest();
  }

  // Called by the sweep on the session's own thread.
  void CloseIfLate(Clock::time_point now) {
    if (now >= deadline_) Close();
  }

  Session* prev = nullptr;
  Session* next = nullptr;

 private:
  enum class Then { ReadBody, NextRequest, Close, Drain };

  void AwaitRequest() {
    if (reader_) reader_->Restart();
    else reader_.emplace(limits_, peer_);
    headerSeen_ = false;
    continueSent_ = false;
    deadline_ = Clock::now() + shared_.options.readTimeout;
    if (buffer_.size() > 0) {
      // A pipelined request is already here.
      if (Consume({})) WaitForBytes();
      return;
    }
    buffer_.shrink_to_fit();  // an idle connection keeps no buffer
    admission_.Idle();
    idle_ = true;
    WaitForBytes();
  }

  // Waits for the next bytes with a read into the session's small lead
  // buffer, so a connection waiting for its next request holds no other
  // buffer. The read is tried at once; only an empty socket waits.
  void WaitForBytes() {
    socket_.async_read_some(asio::buffer(lead_), [self = shared_from_this()](const error_code& ec, size_t n) {
      self->OnLeadBytes(ec, n);
    });
  }

  void OnLeadBytes(const error_code& ec, size_t n) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) return Close();
    if (idle_) {
      idle_ = false;
      if (!admission_.Busy()) return Close();  // it was closed for a newcomer meanwhile
    }
    if (!Take(std::string_view(lead_.data(), n))) return;
    // A full lead buffer means more is likely waiting: read it in large pieces.
    if (n == lead_.size()) ReadMore();
    else WaitForBytes();
  }

  // Reads in large pieces until the socket is empty, the request is
  // complete or refused, or the connection ends.
  void ReadMore() {
    for (;;) {
      size_t room = maxBuffered_ - buffer_.size();
      if (room == 0) return Refuse(431);
      error_code ec;
      size_t n = socket_.read_some(asio::buffer(io_.scratch.data(), std::min(room, io_.scratch.size())), ec);
      if (ec == asio::error::would_block) return WaitForBytes();
      if (ec) return Close();
      if (!Take(std::string_view(io_.scratch.data(), n))) return;
    }
  }

  // Parses received bytes, or throws them away while draining. True when
  // more bytes are wanted.
  bool Take(std::string_view bytes) {
    if (!draining_) return Consume(bytes);
    drained_ += bytes.size();
    if (drained_ <= kDrainLimit) return true;
    Close();
    return false;
  }

  // Parses what is buffered plus `fresh`. True when more bytes are needed.
  bool Consume(std::string_view fresh) {
    size_t used = 0;
    try {
      if (buffer_.size() == 0) {
        used = reader_->Put(fresh);
        Keep(fresh.substr(used));
      } else {
        Keep(fresh);
        used = reader_->Put(std::string_view(static_cast<const char*>(buffer_.data().data()), buffer_.size()));
        buffer_.consume(used);
      }
    } catch (const std::exception& e) {
      VLOG_ERROR(log::Shared(), "reading a request from ", peer_, ": ", e.what());
      Refuse(500);
      return false;
    }
    if (int status = reader_->Refusal()) {
      Refuse(status, reader_->HeaderDone() ? reader_->Version() : 11);
      return false;
    }
    if (reader_->HeaderDone() && !headerSeen_) {
      headerSeen_ = true;
      headersDone_ = Clock::now();
    }
    if (reader_->Complete()) {
      Dispatch();
      return false;
    }
    if (reader_->WantsContinue() && !continueSent_) {
      continueSent_ = true;
      writeDeadline_ = deadline_;
      Send("HTTP/1.1 100 Continue\r\n\r\n", {}, Then::ReadBody);
      return false;
    }
    return true;
  }

  void Keep(std::string_view bytes) {
    if (bytes.empty()) return;
    auto space = buffer_.prepare(bytes.size());
    std::memcpy(space.data(), bytes.data(), bytes.size());
    buffer_.commit(bytes.size());
  }

  void Dispatch() {
    writeDeadline_ = headersDone_ + shared_.options.writeTimeout;
    deadline_ = writeDeadline_;  // the handler's time counts toward the answer's window
    keepAlive_ = reader_->KeepAlive();
    version_ = reader_->Version();
    request_ = reader_->Take();
    // Files on disk are looked up, opened and read on the file threads,
    // whatever the program answers at once: a slow or odd file never holds
    // up an I/O thread.
    if (shared_.router.ServesFromDisk(request_)) return RunOn(shared_.files);
    const auto& onIo = shared_.options.answersOnIoThread;
    if (onIo && onIo(request_)) {
      RunHandler();
      Respond();
      return;
    }
    RunOn(shared_.workers);
  }

  void RunOn(WorkerPool& pool) {
    bool queued = pool.Submit([self = shared_from_this()]() mutable {
      self->RunHandler();
      IoThread& io = self->io_;
      asio::post(io.ctx, [s = std::move(self)] { s->Respond(); });
    });
    if (!queued) Refuse(503, version_);
  }

  void RunHandler() {
    try {
      shared_.router.Handle(request_, reply_);
    } catch (const std::exception& e) {
      VLOG_ERROR(log::Shared(), "answering ", request_.method, " ", request_.target, ": ", e.what());
      reply_ = Reply{};
      reply_.status = 500;
    } catch (...) {
      reply_ = Reply{};
      reply_.status = 500;
    }
  }

  void Respond() {
    request_ = Request{};  // its body is no longer needed
    std::optional<std::string> head;
    try {
      head = AnswerHead(reply_, version_, keepAlive_);
    } catch (const std::exception&) {
    }
    if (!head) {
      VLOG_ERROR(log::Shared(), "an answer with a header that cannot be sent was replaced by 500");
      return Refuse(500, version_);
    }
    if (Clock::now() >= writeDeadline_) return Close();
    Then then = keepAlive_ ? Then::NextRequest : Then::Close;
    file_ = AnswerFile(reply_);
    fileLeft_ = file_ ? file_->length() : 0;
    if (fileLeft_ == 0) return Send(std::move(*head), AnswerBody(reply_), then);
    // The head goes out with the file's first piece.
    out_ = std::move(*head);
    body_ = {};
    sent_ = 0;
    then_ = then;
    ReadFilePiece();
  }

  // Reads the next piece of the answer's file on a file thread and writes it
  // from here. A piece is read only once the previous one is written, so a
  // connection holds one piece at most, however large the file and however
  // slowly the client reads.
  void ReadFilePiece() {
    if (!piece_) piece_ = std::make_unique_for_overwrite<char[]>(kFilePiece);
    // Each piece must go out within the progress time-out: a client that
    // reads steadily keeps its connection however long the file takes.
    deadline_ = std::min(Clock::now() + shared_.options.writeProgressTimeout, writeDeadline_);
    size_t n = static_cast<size_t>(std::min<uint64_t>(fileLeft_, kFilePiece));
    bool queued = shared_.files.Submit([self = shared_from_this(), n]() mutable {
      bool read = self->file_->ReadNext(self->piece_.get(), n);
      IoThread& io = self->io_;
      asio::post(io.ctx, [s = std::move(self), n, read] { s->OnFilePiece(n, read); });
    });
    if (!queued) Close();
  }

  void OnFilePiece(size_t n, bool read) {
    if (!read) {
      // The head promised more bytes than the file now holds.
      VLOG_ERROR(log::Shared(), "sending a file to ", peer_, ": it could not be read to its end");
      return Close();
    }
    fileLeft_ -= n;
    if (sent_ == out_.size() + body_.size()) {  // the head went out already
      out_.clear();
      sent_ = 0;
    }
    body_ = std::string_view(piece_.get(), n);
    WriteMore();
  }

  void Refuse(int status, unsigned version = 11) {
    reader_.reset();
    file_.reset();
    fileLeft_ = 0;
    writeDeadline_ = Clock::now() + kRefusalWindow;
    Send(RefusalBytes(status, version), {}, Then::Drain);
  }

  void Send(std::string head, std::string_view body, Then then) {
    out_ = std::move(head);
    body_ = body;
    sent_ = 0;
    then_ = then;
    WriteMore();
  }

  void WriteMore() {
    for (;;) {
      size_t total = out_.size() + body_.size();
      if (sent_ == total) return fileLeft_ > 0 ? ReadFilePiece() : AfterWrite();
      auto now = Clock::now();
      if (now >= writeDeadline_) return Close();
      std::array<asio::const_buffer, 2> parts;
      if (sent_ < out_.size()) {
        parts = {asio::buffer(out_.data() + sent_, out_.size() - sent_), asio::buffer(body_.data(), body_.size())};
      } else {
        size_t off = sent_ - out_.size();
        parts = {asio::buffer(body_.data() + off, body_.size() - off), asio::const_buffer()};
      }
      error_code ec;
      size_t n = socket_.write_some(parts, ec);
      if (ec == asio::error::would_block) {
        // A client that stops reading loses its connection after the
        // progress time-out instead of holding it for the whole window.
        deadline_ = std::min(now + shared_.options.writeProgressTimeout, writeDeadline_);
        socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const error_code& e) {
          if (!e) self->WriteMore();
        });
        return;
      }
      if (ec) return Close();
      sent_ += n;
    }
  }

  void AfterWrite() {
    switch (then_) {
      case Then::ReadBody:
        deadline_ = writeDeadline_;  // back to the request's read window
        return WaitForBytes();
      case Then::NextRequest:
        reply_ = Reply{};
        file_.reset();
        piece_.reset();
        out_.clear();
        if (buffer_.size() == 0) return AwaitRequest();
        // A pipelined request is parsed from a fresh call: answering one
        // after another from here would nest deeper with every request.
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->AwaitRequest(); });
        return;
      case Then::Close: {
        error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        return Close();
      }
      case Then::Drain: {
        error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        draining_ = true;
        buffer_.clear();
        deadline_ = writeDeadline_;
        return WaitForBytes();
      }
    }
  }

  void Close() {
    error_code ec;
    socket_.close(ec);  // pending waits end with operation_aborted and let go of the session
  }

  IoThread& io_;
  const Shared& shared_;
  const RequestLimits& limits_;
  tcp::socket socket_;
  Admission admission_;
  std::string peer_;
  size_t maxBuffered_ = static_cast<size_t>(limits_.headerLimit) + kReadChunk;
  beast::flat_buffer buffer_;  // bytes received but not yet parsed
  std::array<char, 1024> lead_;
  std::optional<RequestReader> reader_;
  bool headerSeen_ = false;
  bool continueSent_ = false;
  bool draining_ = false;
  size_t drained_ = 0;
  Clock::time_point headersDone_{};
  Clock::time_point deadline_{};       // the sweep closes the connection after this
  Clock::time_point writeDeadline_{};  // the whole answer must be written before this
  Request request_;
  Reply reply_;
  bool keepAlive_ = false;
  unsigned version_ = 11;
  std::string out_;
  std::string_view body_;
  size_t sent_ = 0;
  Then then_ = Then::Close;
  bool idle_ = false;  // waiting for a request, as the admissions know
  std::shared_ptr<FileBody> file_;  // the answer's file, while it is sent
  uint64_t fileLeft_ = 0;           // its bytes not yet read
  std::unique_ptr<char[]> piece_;   // the piece of it being written
};

void IoThread::Link(Session* s) {
  std::lock_guard lock(mu);
  s->next = sessions;
  if (sessions) sessions->prev = s;
  sessions = s;
  if (!sweeping) {
    sweeping = true;
    sweeper.expires_after(kSweepInterval);
    sweeper.async_wait([this](const error_code& ec) {
      if (!ec) Sweep();
    });
  }
}

void IoThread::Unlink(Session* s) {
  std::lock_guard lock(mu);
  if (s->prev) s->prev->next = s->next;
  else if (sessions == s) sessions = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
}

void IoThread::Sweep() {
  std::lock_guard lock(mu);
  auto now = Clock::now();
  for (Session* s = sessions; s; s = s->next) s->CloseIfLate(now);
  // An idle program does not wake up once a second for nothing.
  sweeping = sessions != nullptr;
  if (!sweeping) return;
  sweeper.expires_after(kSweepInterval);
  sweeper.async_wait([this](const error_code& ec) {
    if (!ec) Sweep();
  });
}

// Runs an io_context until the process ends; an exception that escapes a
// handler ends only that handler's connection.
void RunForever(asio::io_context& ctx) {
  auto work = asio::make_work_guard(ctx);
  for (;;) {
    try {
      ctx.run();
      return;
    } catch (const std::exception& e) {
      VLOG_ERROR(log::Shared(), "http: ", e.what());
    } catch (...) {
      VLOG_ERROR(log::Shared(), "http: unknown exception");
    }
  }
}

std::optional<uint16_t> ParsePort(const std::string& text) {
  if (text.empty()) return 0;
  if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int v = std::stoi(text);
  if (v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

// Lets the process hold as many descriptors as the system allows it, so the
// connection caps rather than the descriptor table bound the connections.
size_t RaiseDescriptorLimit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
  if (rl.rlim_cur < rl.rlim_max) {
    rlimit raised = rl;
    raised.rlim_cur = rl.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
  }
  return rl.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<size_t>(rl.rlim_cur);
}

}  // namespace

bool IsLoopbackAddress(const std::string& host) {
  error_code ec;
  auto a = asio::ip::make_address(host, ec);
  return !ec && Normalized(a).is_loopback();
}

bool IsEveryInterface(const std::string& host) {
  error_code ec;
  auto a = asio::ip::make_address(host, ec);
  return !ec && a.is_unspecified();
}

struct Server::Impl {
  explicit Impl(std::shared_ptr<const Router> r, ServerOptions o)
      : router(std::move(r)),
        options(std::move(o)),
        workers(options.maxWorkers, kIdleWorkerExit),
        files(kFileThreads, kIdleWorkerExit),
        admissions(options),
        shared{*router, options, workers, files} {
    unsigned n = options.ioThreads ? options.ioThreads : std::thread::hardware_concurrency();
    n = std::clamp(n, 1u, 16u);
    for (unsigned i = 0; i < n; ++i) io.push_back(std::make_unique<IoThread>());
  }

  void Accept(tcp::acceptor& acceptor);

  std::shared_ptr<const Router> router;
  ServerOptions options;
  WorkerPool workers;
  WorkerPool files;
  Admissions admissions;
  Shared shared;
  std::vector<std::unique_ptr<IoThread>> io;
  size_t ioRunning = 1;  // threads serving io[0..ioRunning)
  size_t nextIo = 0;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::unique_ptr<asio::steady_timer> acceptRetry;
};

void Server::Impl::Accept(tcp::acceptor& acceptor) {
  IoThread& target = *io[nextIo++ % ioRunning];
  // The connection's socket is made on its own thread's context before the
  // accept: on Windows, a socket accepted on one context and moved to another
  // reset the connection.
  auto accepted = std::make_shared<tcp::socket>(target.ctx);
  acceptor.async_accept(*accepted, [this, &acceptor, &target, accepted](const error_code& ec) {
    tcp::socket socket = std::move(*accepted);
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and similar passing troubles: wait and go on.
      auto retry = std::make_shared<asio::steady_timer>(io[0]->ctx, std::chrono::milliseconds(50));
      retry->async_wait([this, &acceptor, retry](const error_code&) { Accept(acceptor); });
      return;
    }
    Accept(acceptor);
    error_code e;
    auto peer = socket.remote_endpoint(e);
    if (e) return;
    auto slot = admissions.Admit(Normalized(peer.address()));
    if (!slot) return;  // over a cap: the socket closes here
    Admission admission(admissions, std::move(slot));
    socket.set_option(tcp::no_delay(true), e);
    asio::post(target.ctx, [this, &target, socket = std::move(socket), admission = std::move(admission)]() mutable {
      std::make_shared<Session>(target, shared, std::move(socket), std::move(admission))->Start();
    });
  });
}

Server::Server(std::shared_ptr<const Router> router, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(router), std::move(options))) {}

Server::~Server() = default;

void Server::Listen() {
  auto& impl = *impl_;
  size_t descriptors = RaiseDescriptorLimit();
  if (descriptors > kDescriptorsForFiles * 2) impl.admissions.LimitTotal(descriptors - kDescriptorsForFiles);
  else impl.admissions.LimitTotal(descriptors / 2);

  const auto& opt = impl.options;
  auto port = ParsePort(opt.port);
  if (!port) throw std::runtime_error("cannot listen on port " + opt.port + ": not a port number");
  std::string lastError;
  for (const auto& host : opt.hosts) {
    error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (ec) throw std::runtime_error("cannot listen on " + host + ":" + opt.port + ": not an IP address");
    tcp::endpoint ep(address, *port);
    auto acc = std::make_unique<tcp::acceptor>(impl.io[0]->ctx);
    acc->open(ep.protocol(), ec);
    // "::" takes IPv4 clients too; a specific IPv6 address only its own.
    if (!ec && address.is_v6()) acc->set_option(asio::ip::v6_only(!address.is_unspecified()), ec);
#ifdef _WIN32
    // SO_REUSEADDR on Windows would let a second program bind the same busy
    // port; this option refuses it instead.
    if (!ec) acc->set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), ec);
#else
    if (!ec) acc->set_option(asio::socket_base::reuse_address(true), ec);
#endif
    if (!ec) acc->bind(ep, ec);
    if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      std::string message = "cannot listen on " + WithPort(address, *port) + ": " + ec.message();
      bool noIpv6 = address.is_v6() && (ec == asio::error::address_family_not_supported ||
                                         ec == boost::system::errc::address_not_available);
      if (!noIpv6) throw std::runtime_error(message);
      lastError = message;
      continue;
    }
    // Port 0 lets the system choose; every address then takes that port.
    if (*port == 0) port = acc->local_endpoint().port();
    impl.acceptors.push_back(std::move(acc));
  }
  if (impl.acceptors.empty())
    throw std::runtime_error(lastError.empty() ? "cannot listen: no address given" : lastError);
}

uint16_t Server::BoundPort() const { return impl_->acceptors.front()->local_endpoint().port(); }

std::vector<std::string> Server::BoundAddresses() const {
  std::vector<std::string> out;
  for (const auto& acc : impl_->acceptors) {
    error_code ec;
    auto ep = acc->local_endpoint(ec);
    if (!ec) out.push_back(WithPort(ep.address(), ep.port()));
  }
  return out;
}

void Server::Serve() {
  auto& impl = *impl_;
  // The other I/O threads first: a context is only handed connections once
  // a thread runs it.
  for (size_t i = 1; i < impl.io.size(); ++i) {
    try {
      std::thread([ctx = &impl.io[i]->ctx] { RunForever(*ctx); }).detach();
      impl.ioRunning = i + 1;
    } catch (const std::system_error&) {
      break;
    }
  }
  for (auto& acc : impl.acceptors) impl.Accept(*acc);
  RunForever(impl.io[0]->ctx);
}

}  // namespace vintrel::http
