// Levelled logger writing whole lines to standard output.
//
// Levels are ordered off(0) < trace < debug < info < warn < error < fatal(6);
// a logger at level N writes a line of level L exactly when N <= L, so "off"
// lets everything through. A line reads
//   "I 2024/03/05 09:07:01 file.cpp:42: message"
// with the level prefix, local date and time, the base name of the calling
// source file and its line. Several instances exist: the shared one (set to
// "error" at start-up so its info lines stay quiet) and one per code area.
//
// Use the VLOG_* macros: they skip evaluating the message when the line would
// not be written.
#pragma once

#include <atomic>
#include <cstdarg>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace vintrel::log {

enum Level : int { kOff = 0, kTrace = 1, kDebug = 2, kInfo = 3, kWarn = 4, kError = 5, kFatal = 6 };

// Level number of a name, matched case-insensitively; unknown names mean info.
int LevelFromName(std::string_view name);

namespace detail {
struct Piece {
  std::string text;
  bool isText;
};
template <class T>
Piece ToPiece(const T& v) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return {std::string(std::string_view(v)), true};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {v ? "true" : "false", false};
  } else if constexpr (std::is_arithmetic_v<T>) {
    std::ostringstream os;
    os << +v;
    return {os.str(), false};
  } else {
    std::ostringstream os;
    os << v;
    return {os.str(), false};
  }
}
// Joins the pieces, with one space between two neighbours that are both not text.
std::string Join(const Piece* pieces, size_t n);
}  // namespace detail

class Logger {
 public:
  explicit Logger(int level = kDebug) : level_(level) {}

  void SetLevel(std::string_view name) { level_.store(LevelFromName(name)); }
  int level() const { return level_.load(std::memory_order_relaxed); }
  bool Enabled(int lineLevel) const { return level() <= lineLevel; }
  bool IsTraceEnabled() const { return Enabled(kTrace); }
  bool IsDebugEnabled() const { return Enabled(kDebug); }
  bool IsWarnEnabled() const { return Enabled(kWarn); }

  // Writes one line made of the arguments; a fatal line ends the process with status 1.
  template <class... A>
  void Write(int lineLevel, const char* file, int line, const A&... args) {
    detail::Piece pieces[] = {detail::ToPiece(args)..., {"", true}};
    Emit(lineLevel, file, line, detail::Join(pieces, sizeof...(A)));
  }
  // printf-style variant.
  void Writef(int lineLevel, const char* file, int line, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

  void Emit(int lineLevel, const char* file, int line, const std::string& message);

 private:
  std::atomic<int> level_;
};

// The instances of the program, created at static set-up, all at "debug".
Logger& Shared();    // info lines of services and middleware; lowered to "error" at start-up
Logger& Startup();   // the fatal line of a failed schema update
Logger& Helpers();   // shared helpers (token signing)
Logger& Target();    // target connection set-up
Logger& Vendor();
Logger& Middleware();
Logger& Services();

}  // namespace vintrel::log

#define VLOG_AT(lg, lvl, ...)                                                  \
  do {                                                                         \
    auto& vlog_lg_ = (lg);                                                     \
    if (vlog_lg_.Enabled(lvl)) vlog_lg_.Write(lvl, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)
#define VLOG_TRACE(lg, ...) VLOG_AT(lg, ::vintrel::log::kTrace, __VA_ARGS__)
#define VLOG_DEBUG(lg, ...) VLOG_AT(lg, ::vintrel::log::kDebug, __VA_ARGS__)
#define VLOG_INFO(lg, ...) VLOG_AT(lg, ::vintrel::log::kInfo, __VA_ARGS__)
#define VLOG_WARN(lg, ...) VLOG_AT(lg, ::vintrel::log::kWarn, __VA_ARGS__)
#define VLOG_ERROR(lg, ...) VLOG_AT(lg, ::vintrel::log::kError, __VA_ARGS__)
#define VLOG_FATAL(lg, ...) VLOG_AT(lg, ::vintrel::log::kFatal, __VA_ARGS__)
#define VLOG_INFOF(lg, ...)                                                    \
  do {                                                                         \
    auto& vlog_lg_ = (lg);                                                     \
    if (vlog_lg_.Enabled(::vintrel::log::kInfo))                               \
      vlog_lg_.Writef(::vintrel::log::kInfo, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)
