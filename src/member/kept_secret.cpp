// A secret kept in a file of mode 0600 (see kept_secret.h), with POSIX file
// calls so that links are refused and the mode is set before any byte is
// written.
#include "member/kept_secret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "core/digest.h"
#include "core/platform.h"
#include "core/random.h"

namespace vintrel::member {

namespace {

namespace fs = std::filesystem;

constexpr size_t kSecretBytes = 32;
constexpr mode_t kOwnerOnly = 0600;

// Closes a descriptor when it goes out of scope.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void Fail(const fs::path& path, std::string_view what) {
  throw std::runtime_error(path.string() + ": " + std::string(what));
}

[[noreturn]] void FailErrno(const fs::path& path, std::string_view what) {
  int error = errno;
  Fail(path, std::string(what) + ": " + std::strerror(error));
}

bool IsSecretText(std::string_view text) {
  return text.size() == 2 * kSecretBytes &&
         std::all_of(text.begin(), text.end(), [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

// The secret in the file at `path`: nothing when there is no file, empty
// text when the file holds something else.
std::optional<std::string> ReadSecret(const fs::path& path) {
  // O_NOFOLLOW refuses a link; O_NONBLOCK keeps a FIFO put there from
  // blocking the open (it is refused below as not a regular file).
  FileDescriptor file{::open(path.string().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    FailErrno(path, "cannot open the secret file");
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) FailErrno(path, "cannot inspect the secret file");
  if (!S_ISREG(st.st_mode)) Fail(path, "the secret file is not a regular file");
  if (st.st_uid != ::geteuid()) Fail(path, "the secret file belongs to another user");
  if ((st.st_mode & 07777) != kOwnerOnly && ::fchmod(file.fd, kOwnerOnly) != 0)
    FailErrno(path, "cannot make the secret file private");

  // A secret and a line end fit in far less; a longer file is not a secret.
  std::string text;
  char buffer[256];
  while (text.size() < sizeof buffer) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno(path, "cannot read the secret file");
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return IsSecretText(text) ? text : std::string();
}

// False (with errno set) when a write fails.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Flushes the directory holding `path`, so that the file's name survives a crash.
void SyncParent(const fs::path& path) {
  fs::path parent = path.parent_path();
  FileDescriptor dir{::open(parent.empty() ? "." : parent.string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
}

// Writes `secret` to a private file beside `path`, then gives it the name
// `path`: replacing what is there when `replace`, otherwise only when
// nothing is (false when another process made the file first).
bool WriteSecret(const fs::path& path, const std::string& secret, bool replace) {
  // A name of this call's own, so that concurrent writers never share one.
  fs::path temporary = path;
  temporary += ".new-" + std::to_string(::getpid()) + "-" + NewSecret().substr(0, 8);
  {
    FileDescriptor file{::open(temporary.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly)};
    if (file.fd < 0) FailErrno(temporary, "cannot create the secret file");
    // The creation mode passes through the umask, which may take bits away
    // (not add them): set it outright.
    bool written = ::fchmod(file.fd, kOwnerOnly) == 0 && WriteAll(file.fd, secret + "\n") && ::fsync(file.fd) == 0;
    if (!written) {
      int error = errno;
      ::unlink(temporary.string().c_str());
      errno = error;
      FailErrno(temporary, "cannot write the secret file");
    }
  }
  bool named = replace ? platform::MoveReplacing(temporary.string(), path.string()) : ::link(temporary.string().c_str(), path.string().c_str()) == 0;
  int error = errno;
  ::unlink(temporary.string().c_str());
  if (!named) {
    if (!replace && error == EEXIST) return false;
    errno = error;
    FailErrno(path, "cannot name the secret file");
  }
  SyncParent(path);
  return true;
}

}  // namespace

std::string NewSecret() {
  unsigned char bytes[kSecretBytes];
  RandomBytes(bytes, sizeof bytes);
  return LowerHex(bytes, sizeof bytes);
}

KeptSecret LoadOrCreateSecret(const fs::path& path) {
  // Two rounds: when another process names its file between our read and
  // our write, the second round reads that one.
  for (int round = 0; round < 2; ++round) {
    std::optional<std::string> kept = ReadSecret(path);
    if (kept && !kept->empty()) return {*kept, false};
    std::string secret = NewSecret();
    if (WriteSecret(path, secret, kept.has_value())) return {secret, true};
  }
  Fail(path, "the secret file keeps changing");
}

}  // namespace vintrel::member
