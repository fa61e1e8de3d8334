// Output streams and the progress bar (see console.h).
#include "cli/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vintrel::cli {

namespace {

void WriteAll(int fd, std::string_view text) {
  if (fd < 0) return;
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed pipe: nobody reads any more
    text.remove_prefix(static_cast<size_t>(n));
  }
}

constexpr std::size_t kBarWidth = 20;
// Redrawing a terminal line for every one of thousands of tables costs more
// than the tables; a few redraws a second read as smooth.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

void AppendHex(std::string& out, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      AppendHex(out, c, 2);
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {  // U+0080 ... U+009F in UTF-8
      out += "\\u00";
      AppendHex(out, next, 2);
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Console::Console() : out_(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)), err_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {}

Console::~Console() {
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

void Console::QuietTheLayers(bool verbose) {
#ifdef _WIN32
  const char* nullDevice = "NUL";
#else
  const char* nullDevice = "/dev/null";
#endif
  int target = verbose ? err_ : ::open(nullDevice, O_WRONLY | O_CLOEXEC);
  if (target < 0) return;
  ::dup2(target, STDOUT_FILENO);
  ::dup2(target, STDERR_FILENO);
  if (!verbose) ::close(target);
}

void Console::Out(std::string_view text) const { WriteAll(out_, text); }
void Console::Err(std::string_view text) const { WriteAll(err_, text); }
bool Console::ErrIsTerminal() const { return err_ >= 0 && ::isatty(err_) == 1; }

Progress::Progress(const Console& console, bool shown, std::string noun)
    : console_(console), shown_(shown), noun_(std::move(noun)) {}

Progress::~Progress() {
  if (drawn_) console_.Err("\n");
}

void Progress::Update(std::size_t done, std::size_t total) {
  if (!shown_ || total == 0) return;
  auto now = std::chrono::steady_clock::now();
  if (done < total && drawn_ && now - lastDraw_ < kRedrawEvery) return;
  std::size_t filled = done >= total ? kBarWidth : done * kBarWidth / total;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " +
                     std::to_string(done) + "/" + std::to_string(total) + " " + noun_;
  if (line == last_) return;
  // "\r" returns to the line's start and "\x1b[K" clears what a longer
  // earlier line left behind.
  console_.Err("\r" + line + "\x1b[K");
  last_ = std::move(line);
  drawn_ = true;
  lastDraw_ = now;
}

}  // namespace vintrel::cli
