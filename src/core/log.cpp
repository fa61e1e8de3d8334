// Levelled logger (see log.h).
#include "core/log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/text.h"

namespace vintrel::log {

// Names are tried in table order, ignoring ASCII case, so "WARN" gives 4; an unknown or empty name
// gives info (3), never off.
int LevelFromName(std::string_view name) {
  static const std::pair<const char*, int> kNames[] = {
      {"off", kOff},   {"trace", kTrace}, {"debug", kDebug}, {"info", kInfo},
      {"warn", kWarn}, {"error", kError}, {"fatal", kFatal},
  };
  for (auto& [n, v] : kNames)
    if (EqualFoldAscii(name, n)) return v;
  return kInfo;
}

namespace detail {
// The space goes only between two non-string values, so pieces "port", 8080, true join as
// "port8080 true"; Write passes n without its trailing sentinel piece.
std::string Join(const Piece* pieces, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && !pieces[i - 1].isText && !pieces[i].isText) out += ' ';
    out += pieces[i].text;
  }
  return out;
}
}  // namespace detail

namespace {

const char* Prefix(int level) {
  switch (level) {
    case kTrace: return "T ";
    case kDebug: return "D ";
    case kInfo: return "I ";
    case kWarn: return "W ";
    case kError: return "E ";
    case kFatal: return "F ";
    default: return "";
  }
}

std::string_view BaseName(const char* path) {
  std::string_view p(path);
  auto slash = p.find_last_of('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// Whole lines from all instances go through one lock, so lines of different
// threads never interleave.
std::mutex& WriterLock() {
  static std::mutex m;
  return m;
}

}  // namespace

// The whole line is built before the lock is taken, so the lock covers only the writes.
void Logger::Emit(int lineLevel, const char* file, int line, const std::string& message) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[24];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::string out;
  out.reserve(48 + message.size());
  out += Prefix(lineLevel);
  out += stamp;
  out += ' ';
  out += BaseName(file);
  out += ':';
  out += std::to_string(line);
  out += ": ";
  out += message;
  out += '\n';
  {
    std::lock_guard lock(WriterLock());
    size_t done = 0;
    // A short write resumes from `done`; a failed or zero-byte write drops the rest of the line.
    while (done < out.size()) {
      ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  // The line has been written by now; _Exit skips destructors and atexit handlers.
  if (lineLevel == kFatal) std::_Exit(1);
}

void Logger::Writef(int lineLevel, const char* file, int line, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  // A copy of the argument list is measured, because vsnprintf consumes the list it reads; a
  // negative count from a bad format leaves the message empty.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size passed includes room for the terminator that vsnprintf always writes after the n
  // characters.
  if (n > 0) std::vsnprintf(message.data(), message.size() + 1, format, ap);
  va_end(ap);
  Emit(lineLevel, file, line, message);
}

// Each instance is a function-local static, built on the first call to its function at the default
// level debug.
#define VINTREL_INSTANCE(fn) \
  Logger& fn() {             \
    static Logger lg;        \
    return lg;               \
  }
VINTREL_INSTANCE(Shared)
VINTREL_INSTANCE(Startup)
VINTREL_INSTANCE(Helpers)
VINTREL_INSTANCE(Target)
VINTREL_INSTANCE(Vendor)
VINTREL_INSTANCE(Middleware)
VINTREL_INSTANCE(Services)
#undef VINTREL_INSTANCE

}  // namespace vintrel::log
