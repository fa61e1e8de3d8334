// Draw on Linux: every picture is drawn by a drawing process, a child forked
// from the program, which reads the dot source and the options of one
// drawing from a socket, lays it out and renders it with Graphviz, writes the
// picture back, and waits for the next. This keeps out of the program what
// Graphviz leaks (the process is replaced after kDrawingsPerProcess drawings
// or once it has grown by kMostGrowthBytes), lets kDrawingProcesses drawings
// run at once without a lock held across any of them, and bounds each
// drawing: the caller waits at most the drawing's time budget and lets the
// process grow by at most its memory budget (looking at its resident size
// while it waits), then kills it; the next drawing gets a fresh process. An
// address-space limit in the process backs the memory budget up against a
// sudden large allocation.
//
// Forking a program whose other threads run on. Only the forking thread
// exists in the child; whatever lock another thread held at that moment
// stays held there for good. The child therefore touches only what no other
// thread can hold:
//  - glibc resets its own locks in the child (malloc's, stdio's, the
//    dynamic loader's), and the child loads no library: Graphviz with its
//    plugins, Pango, cairo and fontconfig are loaded and initialised in the
//    program by a first drawing (WarmUp) before the first fork;
//  - Graphviz is called in the program only by that first drawing, and the
//    fork itself happens under the same mutex, so no other thread is inside
//    it at fork time. (The desktop tray's GTK thread uses GLib, Pango and
//    fontconfig as well; it does so only while it draws its menu, and a fork
//    at that moment is left to the fallback below);
//  - the child never touches the logger, the store, the HTTP server or any
//    other state of the program, and closes every descriptor but its socket
//    (so it holds no connection, listening socket or file of the program);
//  - it throws no exception (DrawHere reports failures as values, and a
//    failed allocation ends the process through its new handler), because
//    the unwinder takes a loader lock that glibc does not reset at fork.
// Should anything still leave a child stuck, the caller's deadline kills it
// like any drawing that runs too long, and the next drawing starts afresh.
//
// A child whose program has gone ends by itself: its socket reads end of
// file when it is idle, a reply it cannot send ends it, and a CPU-time limit
// set for each drawing ends one that would otherwise lay out forever.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "diagram/diagram.h"
#include "diagram/drawing.h"

namespace vintrel::diagram {

namespace {

using Clock = std::chrono::steady_clock;

// A drawing process is replaced after this many drawings, or after a
// drawing that left it this much larger than it started: Graphviz leaks
// about 1.7 KB a drawing, and the heap of a large layout stays mapped.
constexpr int kDrawingsPerProcess = 500;
constexpr std::size_t kMostGrowthBytes = std::size_t{64} << 20;
// The exit status of a drawing process whose allocation failed (its new
// handler), telling a drawing over its memory budget from other ends.
constexpr int kOutOfMemoryStatus = 86;
// The descriptor of the drawing process's socket.
constexpr int kChildSocket = 3;
// How often the caller looks at the size of the drawing process it waits for.
constexpr std::chrono::milliseconds kMemoryLookEvery{25};
// No message is larger: the largest is a picture of pngMaxPixels pixels.
constexpr std::uint64_t kMostMessageBytes = std::uint64_t{1} << 31;

// Messages on the socket: the length of the payload, then the payload, its
// fields as 8-byte numbers (both ends are the same program) and texts as
// their length and bytes.
class MessageWriter {
 public:
  MessageWriter() { out_.append(8, '\0'); }
  void Number(std::uint64_t v) { out_.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void Real(double v) { out_.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void Text(std::string_view s) {
    Number(s.size());
    out_.append(s);
  }
  // The whole message, length first.
  std::string Take() {
    std::uint64_t size = out_.size() - 8;
    std::memcpy(out_.data(), &size, sizeof size);
    return std::move(out_);
  }

 private:
  std::string out_;
};

class MessageReader {
 public:
  explicit MessageReader(std::string_view payload) : in_(payload) {}
  std::uint64_t Number() {
    std::uint64_t v = 0;
    Copy(&v, sizeof v);
    return v;
  }
  double Real() {
    double v = 0;
    Copy(&v, sizeof v);
    return v;
  }
  std::string Text() {
    std::uint64_t n = Number();
    if (!ok_ || n > in_.size()) {
      ok_ = false;
      return {};
    }
    std::string s(in_.substr(0, n));
    in_.remove_prefix(n);
    return s;
  }
  // Every field was there and nothing is left over.
  bool ok() const { return ok_ && in_.empty(); }

 private:
  void Copy(void* to, std::size_t n) {
    if (!ok_ || in_.size() < n) {
      ok_ = false;
      return;
    }
    std::memcpy(to, in_.data(), n);
    in_.remove_prefix(n);
  }
  std::string_view in_;
  bool ok_ = true;
};

std::string RequestMessage(const std::string& dot, const DrawOptions& o) {
  MessageWriter w;
  w.Text(dot);
  w.Number(o.svg);
  w.Number(o.png);
  w.Real(o.pngDpi);
  w.Number(o.pngMaxPixels);
  w.Real(o.pngMostWidthInches);
  w.Real(o.pngMostHeightInches);
  w.Number(static_cast<std::uint64_t>(o.budget.time.count()));
  w.Number(o.budget.memoryBytes);
  return w.Take();
}

// What a drawing process answers: the drawing, and how much it has grown
// since it started.
struct Reply {
  Drawing drawing;
  std::uint64_t grownBytes = 0;
};

std::string ReplyMessage(const Reply& r) {
  MessageWriter w;
  const Picture& p = r.drawing.picture;
  w.Text(r.drawing.error);
  w.Text(p.svg);
  w.Text(p.png);
  w.Real(p.widthPoints);
  w.Real(p.heightPoints);
  w.Number(static_cast<std::uint64_t>(p.pngWidth));
  w.Number(static_cast<std::uint64_t>(p.pngHeight));
  w.Real(p.pngDpi);
  w.Number(r.grownBytes);
  return w.Take();
}

bool ReadReply(std::string_view payload, Reply& r) {
  MessageReader m(payload);
  Picture& p = r.drawing.picture;
  r.drawing.error = m.Text();
  p.svg = m.Text();
  p.png = m.Text();
  p.widthPoints = m.Real();
  p.heightPoints = m.Real();
  p.pngWidth = static_cast<int>(m.Number());
  p.pngHeight = static_cast<int>(m.Number());
  p.pngDpi = m.Real();
  r.grownBytes = m.Number();
  return m.ok();
}

// ---- The drawing process ----------------------------------------------------

// The numbers of a process's statm file ("/proc/self/statm", say), in bytes:
// the mapped size and the resident size; zero when it cannot be read. Read
// with plain system calls (see the top of the file).
struct MemoryUse {
  std::uint64_t mapped = 0, resident = 0;
};

MemoryUse MemoryOf(const char* statm) {
  MemoryUse use;
  int fd = ::open(statm, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return use;
  char text[128];
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return use;
  text[n] = '\0';
  std::uint64_t fields[2] = {0, 0};
  const char* p = text;
  for (auto& field : fields) {
    while (*p == ' ') ++p;
    while (*p >= '0' && *p <= '9') field = field * 10 + static_cast<std::uint64_t>(*p++ - '0');
  }
  auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return {fields[0] * page, fields[1] * page};
}

bool ReadFully(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteFully(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The payload of the next message, or false at end of file.
bool ReadMessage(int fd, std::string& payload) {
  std::uint64_t size = 0;
  if (!ReadFully(fd, reinterpret_cast<char*>(&size), sizeof size) || size > kMostMessageBytes) return false;
  payload.resize(size);
  return ReadFully(fd, payload.data(), payload.size());
}

MemoryUse OwnMemory() { return MemoryOf("/proc/self/statm"); }

// The limits of the coming drawing, backing up what the caller watches: an
// address space twice the memory budget (and some) larger than the process
// maps now, so that one huge allocation fails before the caller can see it,
// and a CPU-time limit some seconds past the time budget, which ends
// (SIGXCPU) a drawing nobody waits for any more.
void LimitDrawing(std::uint64_t memoryBytes, std::uint64_t timeMs) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0) {
    std::uint64_t want = OwnMemory().mapped + 2 * memoryBytes + (std::uint64_t{64} << 20);
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || want < limit.rlim_max ? want : limit.rlim_max;
    ::setrlimit(RLIMIT_AS, &limit);
  }
  rusage used{};
  if (::getrusage(RUSAGE_SELF, &used) == 0 && ::getrlimit(RLIMIT_CPU, &limit) == 0) {
    std::uint64_t want = static_cast<std::uint64_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + timeMs / 1000 + 10;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || want < limit.rlim_max ? want : limit.rlim_max;
    ::setrlimit(RLIMIT_CPU, &limit);
  }
}

[[noreturn]] void OutOfMemory() { ::_exit(kOutOfMemoryStatus); }

// The drawing process's loop: one drawing per message until the program
// closes the socket.
[[noreturn]] void ServeDrawings(int socket) {
  std::set_new_handler(OutOfMemory);
  std::uint64_t start = OwnMemory().resident;
  std::string request;
  for (;;) {
    if (!ReadMessage(socket, request)) ::_exit(0);
    MessageReader m(request);
    std::string dot = m.Text();
    DrawOptions options;
    options.svg = m.Number() != 0;
    options.png = m.Number() != 0;
    options.pngDpi = m.Real();
    options.pngMaxPixels = m.Number();
    options.pngMostWidthInches = m.Real();
    options.pngMostHeightInches = m.Real();
    std::uint64_t timeMs = m.Number(), memoryBytes = m.Number();
    if (!m.ok()) ::_exit(1);
    LimitDrawing(memoryBytes, timeMs);
    Reply reply;
    reply.drawing = DrawHere(dot, options);
    std::uint64_t resident = OwnMemory().resident;
    reply.grownBytes = resident > start ? resident - start : 0;
    if (!WriteFully(socket, ReplyMessage(reply))) ::_exit(0);
  }
}

// What the child of the fork does first: its socket as kChildSocket, no other
// descriptor of the program, standard input and output on /dev/null
// (standard error stays, for what the libraries print), every signal back to
// its default and unblocked (the program blocks its quit signals for a
// thread of its own), no core files.
[[noreturn]] void BecomeDrawingProcess(int socket) {
  if (socket != kChildSocket && ::dup2(socket, kChildSocket) < 0) ::_exit(1);
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
  }
  if (::close_range(kChildSocket + 1, ~0U, 0) != 0) {
    for (int fd = kChildSocket + 1; fd < 65536; ++fd) ::close(fd);
  }
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &defaults, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::prctl(PR_SET_NAME, "vintrel-draw", 0, 0, 0);
  ServeDrawings(kChildSocket);
}

// Loads Graphviz and every plugin and library a drawing uses, and
// initialises them, by drawing a small diagram in the program; once, before
// the first fork. The caller holds GraphvizMutex(). Throws DiagramError when
// Graphviz cannot be loaded or draw.
void WarmUp() {
  static bool warm = false;
  if (warm) return;
  Schema s{{{"a", {{"id", "int", true, false}}, "#a"}, {"b", {{"a_id", "int", false, true}}, ""}},
           {{"fk", "b", {"a_id"}, "a", {"id"}}}};
  Drawing d = DrawHere(DotSource(s), {.svg = true, .png = true});
  if (!d.error.empty()) throw DiagramError(d.error);
  warm = true;
}

// ---- The program's side -------------------------------------------------------

std::string SecondsText(std::chrono::milliseconds t) {
  std::string s = std::to_string(t.count() / 1000);
  if (t.count() % 1000) s += "." + std::to_string(t.count() % 1000 + 1000).substr(1);
  return s + " s";
}

class DrawingProcess {
 public:
  DrawingProcess() = default;
  ~DrawingProcess() { Stop(); }
  DrawingProcess(const DrawingProcess&) = delete;
  DrawingProcess& operator=(const DrawingProcess&) = delete;

  // Sends the drawing `request` and returns its picture. Throws as Draw.
  Picture Draw(const std::string& request, const DrawBudget& budget) {
    if (pid_ <= 0 || Ended()) Start();
    std::string payload;
    switch (Exchange(request, payload, Clock::now() + budget.time, budget.memoryBytes)) {
      case Outcome::TimedOut:
        Stop();
        throw DrawingOverBudget(DrawingOverBudget::Limit::Time,
                                "the drawing took longer than its " + SecondsText(budget.time));
      case Outcome::OutOfMemory:
        Stop();
        throw OverMemory(budget);
      case Outcome::Ended: {
        int status = Stop();
        if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus) throw OverMemory(budget);
        throw DiagramError("the drawing process ended (" + StatusText(status) + ")");
      }
      case Outcome::Answered:
        break;
    }
    Reply reply;
    if (!ReadReply(payload, reply)) {
      Stop();
      throw DiagramError("the drawing process answered in a form it does not speak");
    }
    if (++drawings_ >= kDrawingsPerProcess || reply.grownBytes >= kMostGrowthBytes) Stop();
    if (!reply.drawing.error.empty()) throw DiagramError(reply.drawing.error);
    return std::move(reply.drawing.picture);
  }

 private:
  enum class Outcome { Answered, TimedOut, OutOfMemory, Ended };

  static DrawingOverBudget OverMemory(const DrawBudget& budget) {
    return {DrawingOverBudget::Limit::Memory,
            "the drawing needed more than its " + std::to_string(budget.memoryBytes >> 20) + " MB of memory"};
  }

  void Start() {
    std::lock_guard lock(GraphvizMutex());
    WarmUp();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      throw DiagramError(std::string("cannot start a drawing process: socketpair: ") + std::strerror(errno));
    pid_t pid = ::fork();
    if (pid == 0) BecomeDrawingProcess(pair[1]);
    int err = errno;
    ::close(pair[1]);
    if (pid < 0) {
      ::close(pair[0]);
      throw DiagramError(std::string("cannot start a drawing process: fork: ") + std::strerror(err));
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    socket_ = pair[0];
    pid_ = pid;
    drawings_ = 0;
  }

  // Ends the process (at once: it holds nothing worth finishing) and
  // returns its status as waitpid gives it.
  int Stop() {
    if (pid_ <= 0) return 0;
    ::close(socket_);
    socket_ = -1;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  // The process ended while idle (killed from outside, say); then it is
  // reaped and nothing is left to stop.
  bool Ended() {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return false;
    pid_ = -1;
    ::close(socket_);
    socket_ = -1;
    return true;
  }

  // Writes `request` and reads the reply's payload until `deadline`, while
  // the process grows by less than `memoryBytes`.
  Outcome Exchange(std::string_view request, std::string& payload, Clock::time_point deadline,
                   std::uint64_t memoryBytes) {
    std::string statm = "/proc/" + std::to_string(pid_) + "/statm";
    std::uint64_t start = MemoryOf(statm.c_str()).resident;
    std::uint64_t size = 0;
    std::size_t got = 0;  // of the length, then of the payload
    bool haveSize = false;
    for (;;) {
      pollfd p{socket_, static_cast<short>(POLLIN | (request.empty() ? 0 : POLLOUT)), 0};
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Outcome::TimedOut;
      int ready = ::poll(&p, 1, static_cast<int>(std::min(left, kMemoryLookEvery).count()));
      if (ready < 0 && errno != EINTR) return Outcome::Ended;
      if (ready <= 0) {
        if (MemoryOf(statm.c_str()).resident > start + memoryBytes) return Outcome::OutOfMemory;
        continue;
      }
      if (!request.empty() && (p.revents & POLLOUT)) {
        ssize_t n = ::send(socket_, request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Outcome::Ended;
        if (n > 0) request.remove_prefix(static_cast<std::size_t>(n));
      }
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char* to = haveSize ? payload.data() + got : reinterpret_cast<char*>(&size) + got;
      std::size_t want = haveSize ? payload.size() - got : sizeof size - got;
      ssize_t n = ::recv(socket_, to, want, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return Outcome::Ended;
      got += static_cast<std::size_t>(n);
      if (!haveSize && got == sizeof size) {
        if (size > kMostMessageBytes) return Outcome::Ended;
        haveSize = true;
        got = 0;
        payload.assign(size, '\0');
      }
      if (haveSize && got == payload.size()) return Outcome::Answered;
    }
  }

  static std::string StatusText(int status) {
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }

  pid_t pid_ = -1;
  int socket_ = -1;
  int drawings_ = 0;
};

// The drawing processes: kDrawingProcesses of them, each lent to one Draw
// at a time; the lock is held only to lend and give back.
class DrawingProcesses {
 public:
  std::unique_ptr<DrawingProcess> Borrow() {
    std::unique_lock lock(mu_);
    returned_.wait(lock, [&] { return !idle_.empty() || made_ < kDrawingProcesses; });
    if (idle_.empty()) {
      ++made_;
      return std::make_unique<DrawingProcess>();
    }
    std::unique_ptr<DrawingProcess> p = std::move(idle_.back());
    idle_.pop_back();
    return p;
  }

  void GiveBack(std::unique_ptr<DrawingProcess> p) {
    {
      std::lock_guard lock(mu_);
      idle_.push_back(std::move(p));
    }
    returned_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<DrawingProcess>> idle_;
  int made_ = 0;
};

// Made once and never destroyed: the processes end with the program (their
// sockets close), and no Draw can outlive a destroyed pool.
DrawingProcesses& Processes() {
  static auto* processes = new DrawingProcesses;
  return *processes;
}

class Loan {
 public:
  Loan() : process_(Processes().Borrow()) {}
  ~Loan() { Processes().GiveBack(std::move(process_)); }
  Loan(const Loan&) = delete;
  Loan& operator=(const Loan&) = delete;
  DrawingProcess& operator*() { return *process_; }

 private:
  std::unique_ptr<DrawingProcess> process_;
};

}  // namespace

Picture Draw(const Schema& schema, const DrawOptions& options) {
  std::string request = RequestMessage(DotSource(schema), options);
  Loan process;
  return (*process).Draw(request, options.budget);
}

}  // namespace vintrel::diagram
