// What a command writes, and where.
//
// Standard output carries results only and standard error the command's own
// messages, so the lower layers' diagnostic lines and debugging echoes
// (which go to the process's standard output and error) must not reach
// either: the console keeps copies of the two streams for the command and
// points the process's own at /dev/null, or with --verbose both at standard
// error.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vintrel::cli {

// `text` with each control character written as an escape (\n, \r, \t,
// \xHH, and \u0080 ... \u009F for the C1 controls), so that a name read
// from a database or a file can neither start an output line of its own
// (which CI runners may read as a command) nor drive the terminal. Every
// other character, the backslash included, is kept as it is.
std::string Printable(std::string_view text);

class Console {
 public:
  // Keeps copies of the current standard output and error.
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Sends what the process itself prints from now on to /dev/null, or to
  // the kept standard error when `verbose`.
  void QuietTheLayers(bool verbose);

  void Out(std::string_view text) const;  // results
  void Err(std::string_view text) const;  // the command's messages and progress
  bool ErrIsTerminal() const;

 private:
  int out_ = -1;
  int err_ = -1;
};

// A progress bar on standard error, "[########------------] 412/1000 tables",
// redrawn in place. Draws nothing when not `shown` (standard error is no
// terminal, or --quiet).
class Progress {
 public:
  Progress(const Console& console, bool shown, std::string noun);
  ~Progress();  // ends the bar's line when one was drawn
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(std::size_t done, std::size_t total);

 private:
  const Console& console_;
  bool shown_;
  std::string noun_;
  bool drawn_ = false;
  std::string last_;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace vintrel::cli
