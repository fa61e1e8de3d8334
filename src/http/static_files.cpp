// Static file serving (see static_files.h).
#include "http/static_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "core/text.h"
#include "http/middleware.h"
#include "http/router.h"

namespace vintrel::http {

namespace {

// ---- content types ----------------------------------------------------------

std::string Extension(std::string_view name) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return AsciiLower(name.substr(dot));
}

// Marks the control bytes that make sniffing answer binary. Tab, line feed, form feed (0x0C),
// carriage return and 0x1B are left out, so text holding them still sniffs as text.
bool IsBinaryByte(unsigned char b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

// Bytes of a file's start that content sniffing looks at.
constexpr size_t kSniffBytes = 512;

std::string Sniff(std::string_view head) {
  // Only the first kSniffBytes bytes are examined. The HTML and XML checks skip leading blanks and
  // line breaks first, while the PDF, image and zip signatures must stand at the very first byte.
  head = head.substr(0, kSniffBytes);
  std::string_view t = head;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
    t.remove_prefix(1);
  static const char* kHtmlStarts[] = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV",
                                      "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
  for (const char* sig : kHtmlStarts) {
    std::string_view s(sig);
    // Signatures compare case-insensitively and must be followed by a space or '>': "<Body>"
    // matches "<BODY", but "<bold" does not match "<B". A head that ends right after a signature
    // matches nothing.
    if (StartsWithFoldAscii(t, s) && t.size() > s.size() && (t[s.size()] == ' ' || t[s.size()] == '>'))
      return "text/html; charset=utf-8";
  }
  if (t.starts_with("<?xml")) return "text/xml; charset=utf-8";
  if (head.starts_with("%PDF-")) return "application/pdf";
  if (head.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return "image/gif";
  if (head.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (head.starts_with(std::string_view("PK\x03\x04", 4))) return "application/zip";
  // After the signatures, one binary byte anywhere in the head makes the answer octet-stream. A
  // head without any, an empty file included, is plain text.
  for (unsigned char b : head)
    if (IsBinaryByte(b)) return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

}  // namespace

std::string ContentTypeFor(std::string_view name, std::string_view head) {
  static const std::unordered_map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".json", "application/json"},
      {".map", "application/json"},          {".xml", "text/xml; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"}, {".md", "text/markdown; charset=utf-8"},
      {".png", "image/png"},                 {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},               {".gif", "image/gif"},
      {".svg", "image/svg+xml"},             {".ico", "image/vnd.microsoft.icon"},
      {".webp", "image/webp"},               {".avif", "image/avif"},
      {".woff", "font/woff"},                {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},                  {".otf", "font/otf"},
      {".wasm", "application/wasm"},         {".pdf", "application/pdf"},
      {".zip", "application/zip"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
  };
  // Extension lower-cases the suffix, so "Photo.JPG" maps through ".jpg". A name with no dot, or
  // whose last dot lies in a directory segment ("a.b/c"), has an empty extension and falls back to
  // sniffing.
  if (auto it = kTypes.find(Extension(name)); it != kTypes.end()) return it->second;
  return Sniff(head);
}

// The base root types every file by extension, then by sniffing; DiskRoot narrows this.
std::string FileRoot::ContentType(std::string_view rel, std::string_view head) const { return ContentTypeFor(rel, head); }

// ---- files on disk -----------------------------------------------------------

namespace {

bool SeekTo(int fd, uint64_t pos) {
#ifdef _WIN32
  // The 64-bit seek lets positions past the range of a 32-bit long be reached.
  return ::_lseeki64(fd, static_cast<__int64>(pos), SEEK_SET) >= 0;
#else
  return ::lseek(fd, static_cast<off_t>(pos), SEEK_SET) >= 0;
#endif
}

// Reads until `n` bytes are in or the file ends: the count read, or nothing
// on an error.
std::optional<size_t> ReadUpTo(int fd, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    // Each read asks for at most 1 GiB, so the count fits the unsigned parameter. An interrupted
    // read is retried, and end of file stops the loop early with a short count.
    auto r = ::read(fd, buf + got, static_cast<unsigned>(std::min<size_t>(n - got, 1u << 30)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::nullopt;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

}  // namespace

// length_ starts as the whole file, so a body that is never Selected reads all of it.
FileBody::FileBody(int fd, uint64_t size) : fd_(fd), size_(size), length_(size) {}

FileBody::~FileBody() { ::close(fd_); }

void FileBody::Select(uint64_t offset, uint64_t length) {
  // Clamps the window to the file. With size 100, Select(90, 50) gives offset 90 and length 10,
  // and an offset past the end gives length 0. Resetting done_ and positioned_ makes the next
  // ReadNext seek to the new offset.
  offset_ = std::min(offset, size_);
  length_ = std::min(length, size_ - offset_);
  done_ = 0;
  positioned_ = false;
}

std::optional<std::string> FileBody::ReadHead(size_t n) {
  // Reading the head moves the descriptor to wherever the head ended, so the next ReadNext must
  // seek again.
  positioned_ = false;
  if (!SeekTo(fd_, 0)) return std::nullopt;
  std::string head(n, '\0');
  auto got = ReadUpTo(fd_, head.data(), n);
  if (!got) return std::nullopt;
  head.resize(*got);
  return head;
}

bool FileBody::ReadNext(char* buf, size_t n) {
  // All or nothing: asking for more than remains fails without reading. Sequential calls rely on
  // the descriptor staying where the previous read left it.
  if (n > length_ - done_) return false;
  if (!positioned_) {
    if (!SeekTo(fd_, offset_ + done_)) return false;
    positioned_ = true;
  }
  auto got = ReadUpTo(fd_, buf, n);
  // A short read means the file shrank since it was opened. The position is then unknown, so it is
  // marked for a fresh seek.
  if (!got || *got != n) {
    positioned_ = false;
    return false;
  }
  done_ += n;
  return true;
}

// Returns the stat plus a FileBody owning the descriptor for a regular file. A directory (when
// allowed) gets only its stat. Anything else (FIFO, device, socket) or a failed open gives
// nullopt.
std::optional<OpenedPath> OpenRegularFile(const std::string& path, bool allowDirectory) {
#ifdef _WIN32
  // Windows opens no directory as a file: a directory is told by its stat.
  // (Its file system holds no FIFOs, so an open here does not wait either.)
  if (struct stat st {}; allowDirectory && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return OpenedPath{FileStat{true, 0, st.st_mtime}, nullptr};
#endif
  // Non-blocking, so that opening a FIFO does not wait for a writer: the type
  // is checked on the open descriptor, which no rename can swap afterwards.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
#ifdef O_NOCTTY
  flags |= O_NOCTTY;
#endif
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  bool isDir = false;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok) {
    isDir = S_ISDIR(st.st_mode);
    ok = S_ISREG(st.st_mode) || (allowDirectory && isDir);
  }
#ifndef _WIN32
  // Reads of a regular file never wait; the flag is cleared all the same, so
  // the descriptor reads as any other file would.
  if (ok && !isDir) {
    int fl = ::fcntl(fd, F_GETFL);
    ok = fl >= 0 && ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
  }
#endif
  // Directories are closed at once, since only their stat is used; their size is reported as 0.
  if (!ok || isDir) {
    ::close(fd);
    if (!ok) return std::nullopt;
    return OpenedPath{FileStat{true, 0, st.st_mtime}, nullptr};
  }
  // The size is fixed at open. Bytes appended later are never sent, and a file that shrinks makes
  // ReadNext fail.
  uint64_t size = static_cast<uint64_t>(st.st_size);
  return OpenedPath{FileStat{false, size, st.st_mtime}, std::make_shared<FileBody>(fd, size)};
}

namespace {

// ---- embedded tree ----------------------------------------------------------

uint64_t Fnv1a(std::string_view data) {
  // Xors in each byte and then multiplies, wrapping modulo 2^64. It is used only to derive ETags
  // of embedded files.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char b : data) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

class EmbeddedRoot : public FileRoot {
 public:
  explicit EmbeddedRoot(std::span<const EmbeddedFile> files) {
    for (const auto& f : files) {
      // Entry holds a once_flag, which can be neither copied nor moved, so it is built in place.
      // For a duplicate path, emplace keeps the first entry. Entry keeps a view of the bytes, not
      // its own copy.
      files_.emplace(std::piecewise_construct, std::forward_as_tuple(f.path), std::forward_as_tuple(f.data));
      std::string_view p = f.path;
      // Registers every prefix ending before a slash as a directory: "a/b/c.js" adds "a" and
      // "a/b".
      for (size_t slash = p.find('/'); slash != std::string_view::npos; slash = p.find('/', slash + 1))
        dirs_.insert(std::string(p.substr(0, slash)));
    }
    dirs_.insert("");
  }

  std::optional<Loaded> Load(std::string_view rel) const override {
    // A file wins over a directory of the same name. Embedded files carry no modification time, so
    // they get no Last-Modified header and If-Modified-Since never matches them.
    if (auto it = files_.find(std::string(rel)); it != files_.end())
      return Loaded{FileStat{false, it->second.data.size(), {}}, it->second.data, nullptr, {}};
    if (dirs_.count(std::string(rel))) return Loaded{FileStat{true, 0, {}}, {}, nullptr, {}};
    return std::nullopt;
  }

  std::vector<std::string> List(std::string_view rel) const override {
    // Gives the immediate children of rel. A deeper path contributes its first segment with a
    // trailing slash, and the set removes duplicates and sorts. For rel "a" with "a/x.js" and
    // "a/b/c.js", the result is "b/", "x.js".
    std::string prefix = rel.empty() ? "" : std::string(rel) + "/";
    std::set<std::string> names;
    for (const auto& [path, entry] : files_) {
      if (!path.starts_with(prefix)) continue;
      std::string_view rest = std::string_view(path).substr(prefix.size());
      size_t slash = rest.find('/');
      names.insert(slash == std::string_view::npos ? std::string(rest) : std::string(rest.substr(0, slash + 1)));
    }
    return {names.begin(), names.end()};
  }

  std::string ETag(std::string_view rel) const override {
    auto it = files_.find(std::string(rel));
    // An unknown path gets an empty ETag, which ServeContent neither sends nor matches.
    if (it == files_.end()) return {};
    const Entry& e = it->second;
    // The hash is computed once per entry on first use, even under concurrent requests. The quoted
    // 16 hex digits take 18 bytes plus the terminator, which fits in 24.
    std::call_once(e.once, [&] {
      char buf[24];
      std::snprintf(buf, sizeof buf, "\"%016llx\"", static_cast<unsigned long long>(Fnv1a(e.data)));
      e.etag = buf;
    });
    return e.etag;
  }

 private:
  struct Entry {
    explicit Entry(std::string_view d) : data(d) {}
    std::string_view data;
    mutable std::once_flag once;
    mutable std::string etag;
  };
  std::map<std::string, Entry> files_;
  std::set<std::string> dirs_;
};

// ---- disk tree --------------------------------------------------------------

class DiskRoot : public FileRoot {
 public:
  DiskRoot(std::string dir, DiskTyping typing) : dir_(std::move(dir)), typing_(typing) {}

  std::string ContentType(std::string_view rel, std::string_view head) const override {
    // For any other typing, only .html, .md and .docx get their real type. Everything else, .js or
    // .svg included, is sent as plain text.
    if (typing_ == DiskTyping::kByExtension) return ContentTypeFor(rel, head);
    std::string ext = Extension(rel);
    if (ext == ".html" || ext == ".md" || ext == ".docx") return ContentTypeFor(rel, head);
    return "text/plain; charset=utf-8";
  }

  bool OnDisk() const override { return true; }

  // Opens through Resolve, so paths that escape the root read as missing. A regular file also has
  // its first kSniffBytes read for typing, and a failure to read them counts as not found.
  std::optional<Loaded> Load(std::string_view rel) const override {
    auto path = Resolve(rel);
    if (!path) return std::nullopt;
    auto opened = OpenRegularFile(*path, /*allowDirectory=*/true);
    if (!opened) return std::nullopt;
    Loaded out{opened->stat, {}, std::move(opened->file), {}};
    if (out.file) {
      auto head = out.file->ReadHead(kSniffBytes);
      if (!head) return std::nullopt;
      out.head = std::move(*head);
    }
    return out;
  }

  std::vector<std::string> List(std::string_view rel) const override {
    std::vector<std::string> names;
    auto path = Resolve(rel);
    if (!path) return names;
    DIR* d = ::opendir(path->c_str());
    if (!d) return names;
    // Names come straight from the directory. stat follows links, so a link to a directory is
    // listed with a trailing slash. An unresolvable or unreadable directory lists as empty.
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::stat((*path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) name += "/";
      names.push_back(std::move(name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // The real path of `rel`, only when it lies inside the root's real path;
  // a symbolic link that leads out of the root is treated as missing.
  std::optional<std::string> Resolve(std::string_view rel) const {
    std::string root = RealRoot();
    if (root.empty()) return std::nullopt;
    std::string joined = rel.empty() ? root : root + "/" + std::string(rel);
    char fullBuf[PATH_MAX];
    // realpath resolves links, "." and ".." and fails for a missing path, which then reads as not
    // found.
    if (!::realpath(joined.c_str(), fullBuf)) return std::nullopt;
    std::string full = fullBuf;
    // The prefix includes the slash, so "/srv/www2" is not taken as inside "/srv/www". A root of
    // "/" already ends in one.
    if (full != root && !full.starts_with(root == "/" ? root : root + "/")) return std::nullopt;
    return full;
  }

  // The root's real path, looked up until the directory exists, then kept.
  std::string RealRoot() const {
    // The lock lets request threads share the cached value. A failed lookup is retried on every
    // call until the directory exists. After that the path is kept, so a later move of the root is
    // not seen.
    std::lock_guard lock(mu_);
    if (realRoot_.empty()) {
      char buf[PATH_MAX];
      if (::realpath(dir_.c_str(), buf)) realRoot_ = buf;
    }
    return realRoot_;
  }

  std::string dir_;
  DiskTyping typing_;
  mutable std::mutex mu_;
  mutable std::string realRoot_;
};

// ---- serving ----------------------------------------------------------------

bool UnsafePath(std::string_view p) {
  // Rejects backslashes, NUL bytes and any segment that is exactly "..". "a/..b" passes, "a/../b"
  // does not.
  if (p.find('\\') != std::string_view::npos || p.find('\0') != std::string_view::npos) return true;
  size_t start = 0;
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    std::string_view seg = p.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (seg == "..") return true;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

// Declared early because Redirect uses it before its definition.
std::string HtmlEscape(std::string_view s);

// Longest redirect target written; a longer one is refused rather than
// copied into a header.
constexpr size_t kMaxLocation = 16 << 10;

// Percent-encodes every byte for which `plain` says no.
std::string PercentEscape(std::string_view s, bool (*plain)(unsigned char)) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char ch : s) {
    // Escaped bytes become '%' plus two uppercase hex digits: a space becomes "%20".
    if (plain(ch)) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

// Escapes the bytes of a raw path that may not stand in a header or would
// end an HTML attribute: controls, blanks, bytes from 0x80, and
// " # < > ? \ ^ ` { | }. Escapes already in the path stay as they are.
std::string LocationEscape(std::string_view raw) {
  return PercentEscape(raw, [](unsigned char ch) {
    // '%' (0x25) counts as plain, which is why escapes already in the path survive unchanged.
    return ch > 0x20 && ch < 0x7F && std::string_view("\"#<>?\\^`{|}").find(static_cast<char>(ch)) == std::string_view::npos;
  });
}

// A redirect target made from the path as the client sent it: the raw bytes
// that decode to the first `decodedLength` bytes of the decoded path, then
// `suffix`. Built from the raw path so that an escape such as %0d%0a stays
// an escape instead of turning into a line break of our answer.
std::string RedirectTarget(const Request& req, size_t decodedLength, std::string_view suffix) {
  std::string_view raw = req.rawPath.empty() ? std::string_view(req.path) : std::string_view(req.rawPath);
  size_t end = 0;
  if (raw == req.path) {
    end = decodedLength;  // nothing was decoded
  } else {
    // The path decoded cleanly, so every "%" starts a three-byte escape.
    for (size_t n = 0; end < raw.size() && n < decodedLength; ++n) end += raw[end] == '%' ? 3 : 1;
  }
  return LocationEscape(raw.substr(0, std::min(end, raw.size()))) + std::string(suffix);
}

void Redirect(Context& c, const std::string& location) {
  // Answers 414 instead of a redirect whose Location would exceed kMaxLocation.
  if (location.size() > kMaxLocation) {
    c.WriteText(414, "414 URI Too Long");
    return;
  }
  c.SetHeader("Location", location);
  // Only GET gets the link body; other methods get an empty one.
  std::string body =
      c.req().method == "GET" ? "<a href=\"" + HtmlEscape(location) + "\">Moved Permanently</a>.\n\n" : "";
  c.Write(301, "text/html; charset=utf-8", std::move(body));
}

std::string HtmlEscape(std::string_view s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

std::string PathEscape(std::string_view s) { return PercentEncode(s, "/"); }

void ServeListing(Context& c, const FileRoot& root, const std::string& rel) {
  std::string body = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  // The links are relative names. They resolve correctly only because directory URLs are first
  // redirected to end in '/'.
  for (const auto& name : root.List(rel)) body += "<a href=\"" + PathEscape(name) + "\">" + HtmlEscape(name) + "</a>\n";
  body += "</pre>\n";
  c.Write(200, "text/html; charset=utf-8", std::move(body));
}

struct ByteRange {
  uint64_t start, length;
};

enum class RangeResult { None, One, Unsatisfiable };

// Reads a single "bytes=" range; several ranges are answered with the whole file.
RangeResult ParseRange(std::string_view header, uint64_t size, ByteRange& out) {
  // Anything that cannot be read returns None, so the whole file is sent rather than an error.
  // Unsatisfiable is kept for well-formed ranges that miss the file.
  if (!header.starts_with("bytes=")) return RangeResult::None;
  std::string_view spec = header.substr(6);
  if (spec.find(',') != std::string_view::npos) return RangeResult::None;
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeResult::None;
  std::string first(spec.substr(0, dash)), last(spec.substr(dash + 1));
  auto number = [](const std::string& s, uint64_t& v) {
    // Nineteen digits stay below 2^64, so stoull cannot overflow here.
    if (s.empty() || s.size() > 19 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stoull(s);
    return true;
  };
  uint64_t a = 0, b = 0;
  if (first.empty()) {  // suffix range: the last b bytes
    if (!number(last, b)) return RangeResult::None;
    // A suffix longer than the file is cut to the whole file: "bytes=-500" on 300 bytes gives {0,
    // 300}. Suffix 0, or any suffix on an empty file, is unsatisfiable.
    if (b == 0) return RangeResult::Unsatisfiable;
    if (b > size) b = size;
    out = {size - b, b};
    return size == 0 ? RangeResult::Unsatisfiable : RangeResult::One;
  }
  if (!number(first, a)) return RangeResult::None;
  // A start at or past the end is unsatisfiable: "bytes=100-" on a 100-byte file.
  if (a >= size) return RangeResult::Unsatisfiable;
  if (last.empty()) {
    b = size - 1;
  } else {
    // An end before the start makes the header unreadable, so the whole file is sent. An end past
    // the file is clamped: "bytes=10-999" on 100 bytes gives {10, 90}.
    if (!number(last, b) || b < a) return RangeResult::None;
    if (b >= size) b = size - 1;
  }
  out = {a, b - a + 1};
  return RangeResult::One;
}

bool EtagMatches(std::string_view header, const std::string& etag) {
  // With no ETag nothing matches, not even "*". Otherwise list items are trimmed of spaces and
  // compared after dropping "W/", so weak tags match too.
  if (etag.empty()) return false;
  size_t pos = 0;
  while (pos < header.size()) {
    size_t comma = header.find(',', pos);
    std::string_view tag = header.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    if (tag == "*") return true;
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == etag) return true;
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return false;
}

// Answers a file with validators, conditional requests and ranges: a file
// carried in the program from its `data`, a file on disk as its open `file`.
void ServeContent(Context& c, std::string type, const FileStat& st, std::string_view data,
                  std::shared_ptr<FileBody> file, const std::string& etag) {
  const Headers& in = c.req().headers;
  if (st.mtime) c.SetHeader("Last-Modified", HttpDate(*st.mtime));
  if (!etag.empty()) c.SetHeader("ETag", etag);

  bool notModified = false;
  // If-None-Match takes precedence, and If-Modified-Since is read only when it is absent. The time
  // check passes when the file is no newer than the given date.
  if (auto inm = in.Get("If-None-Match")) {
    notModified = EtagMatches(*inm, etag);
  } else if (auto ims = in.Get("If-Modified-Since"); ims && st.mtime) {
    auto t = ParseHttpDate(*ims);
    notModified = t && *st.mtime <= *t;
  }
  if (notModified) {
    // A 304 carries the validators already set but no Content-Type.
    c.res().headers.Remove("Content-Type");
    c.Write(304, "", "");
    return;
  }

  uint64_t size = file ? file->size() : data.size();
  c.SetHeader("Accept-Ranges", "bytes");
  ByteRange range{0, size};
  RangeResult rr = RangeResult::None;
  if (auto rangeHeader = in.Get("Range")) {
    bool rangeApplies = true;
    if (auto ifRange = in.Get("If-Range")) {
      // A quoted If-Range must equal the ETag exactly. Anything else is read as a date and must
      // equal the modification time. On a mismatch the Range header is ignored and the full file
      // is sent with 200.
      if (ifRange->starts_with('"')) rangeApplies = *ifRange == etag;
      else rangeApplies = st.mtime && ParseHttpDate(*ifRange) == st.mtime;
    }
    if (rangeApplies) rr = ParseRange(*rangeHeader, size, range);
  }
  if (rr == RangeResult::Unsatisfiable) {
    c.SetHeader("Content-Range", "bytes */" + std::to_string(size));
    c.WriteText(416, "invalid range: failed to overlap");
    return;
  }
  int status = 200;
  if (rr == RangeResult::One) {
    status = 206;
    // Range {10, 10} of a 100-byte file is reported as "bytes 10-19/100".
    c.SetHeader("Content-Range", "bytes " + std::to_string(range.start) + "-" +
                                     std::to_string(range.start + range.length - 1) + "/" + std::to_string(size));
  }
  // The status and type are written with an empty body; the content itself follows from res().file
  // or res().view.
  c.Write(status, type, "");
  if (file) {
    // The window set here is what the body's reads will cover: the range, or {0, size} for a whole
    // file.
    file->Select(range.start, range.length);
    c.res().file = std::move(file);
  } else {
    c.res().view = data.substr(range.start, range.length);
  }
}

void ServeLoaded(Context& c, const FileRoot& root, const std::string& rel, const FileRoot::Loaded& file) {
  // A disk file's head was read when it was loaded; an embedded file's head is the start of its
  // data.
  std::string_view head = file.file ? std::string_view(file.head) : file.data.substr(0, kSniffBytes);
  ServeContent(c, root.ContentType(rel, head), file.stat, file.data, file.file, root.ETag(rel));
}

}  // namespace

std::shared_ptr<const FileRoot> MakeEmbeddedRoot(std::span<const EmbeddedFile> files) {
  return std::make_shared<EmbeddedRoot>(files);
}

std::shared_ptr<const FileRoot> MakeDiskRoot(std::string dir, DiskTyping typing) {
  return std::make_shared<DiskRoot>(std::move(dir), typing);
}

void ServeFile(Context& c, const FileRoot& root, std::string_view prefix, std::string_view filepath) {
  // Paths with ".." segments, backslashes or NUL bytes are refused before anything touches the
  // root.
  if (UnsafePath(filepath)) {
    NotFound(c);
    return;
  }
  const std::string& urlPath = c.req().path;
  if (urlPath.ends_with("/index.html")) {
    // "/docs/index.html" redirects to "/docs/", keeping the client's raw escapes for the part that
    // remains.
    Redirect(c, RedirectTarget(c.req(), urlPath.size() - std::string_view("index.html").size(), ""));
    return;
  }
  std::string rel(filepath);
  while (rel.starts_with('/')) rel.erase(0, 1);
  while (rel.ends_with('/')) rel.pop_back();
  // Collapse "." segments and doubled slashes so lookups see one spelling.
  std::string clean;
  // Drops empty and "." segments: "/a//./b/" becomes "a/b".
  for (size_t start = 0; start <= rel.size();) {
    size_t slash = rel.find('/', start);
    std::string seg = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!seg.empty() && seg != ".") clean += (clean.empty() ? "" : "/") + seg;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  auto file = root.Load(clean);
  if (!file) {
    NotFound(c);
    return;
  }
  if (file->stat.isDir) {
    if (!urlPath.ends_with('/')) {
      // A directory without a trailing slash is redirected to one, so relative links inside it
      // resolve.
      Redirect(c, RedirectTarget(c.req(), urlPath.size(), "/"));
      return;
    }
    std::string index = clean.empty() ? "index.html" : clean + "/index.html";
    // index.html is served only when it is a regular file; otherwise the directory is listed.
    if (auto page = root.Load(index); page && !page->stat.isDir) {
      ServeLoaded(c, root, index, *page);
      return;
    }
    ServeListing(c, root, clean);
    return;
  }
  if (urlPath.ends_with('/')) {
    // A file asked for with a trailing slash is redirected without it: "/a.css/" goes to "/a.css".
    Redirect(c, RedirectTarget(c.req(), urlPath.size() - 1, ""));
    return;
  }
  ServeLoaded(c, root, clean, *file);
}

void ServeDiskFile(Context& c, const std::string& path) {
  // The path is used as given: no root check, no directories, no ETag. A failure to open it or
  // read its head answers 404, and its type comes from the full path's extension or from sniffing.
  auto opened = OpenRegularFile(path);
  std::optional<std::string> head;
  if (opened) head = opened->file->ReadHead(kSniffBytes);
  if (!head) {
    NotFound(c);
    return;
  }
  ServeContent(c, ContentTypeFor(path, *head), opened->stat, {}, std::move(opened->file), "");
}

}  // namespace vintrel::http
