// Static file serving from the file tree carried in the program and from a
// directory on disk.
//
// Requests are confined to their root: paths with "..", back-slashes or NUL
// bytes are not found, and on disk a path that resolves (through symbolic
// links) outside the root is not found either. Files are served with a
// content type chosen by their root (see DiskTyping), single byte ranges,
// conditional requests, directory index pages and listings. Files on disk are
// answered as an open file that the server sends in pieces (FileBody), and
// only regular files and directories are ever opened.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/embedded.h"
#include "http/context.h"

namespace vintrel::http {

struct FileStat {
  bool isDir = false;
  uint64_t size = 0;
  std::optional<std::time_t> mtime;  // absent for files carried in the program
};

// An open regular file on disk whose bytes, or one part of them, are an
// answer's body. The server reads it in pieces of bounded size while it
// writes the answer, so no answer holds a whole file in memory however large
// the file or slow the client. Closes the file when dropped.
class FileBody {
 public:
  // Takes `fd`, open for reading on a regular file of `size` bytes.
  FileBody(int fd, uint64_t size);
  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;

  // The file's size when it was opened.
  uint64_t size() const { return size_; }
  // The part sent: the whole file unless Select narrowed it.
  uint64_t offset() const { return offset_; }
  uint64_t length() const { return length_; }
  // Sends only `length` bytes from `offset` (within the size).
  void Select(uint64_t offset, uint64_t length);

  // Up to `n` bytes from the start of the file (fewer when it is shorter),
  // for choosing a content type; nothing when it cannot be read.
  std::optional<std::string> ReadHead(size_t n);
  // Fills `buf` with the next `n` bytes of the part, continuing where the
  // previous call ended. False when the file cannot be read or ends before
  // them (it was cut short after it was opened).
  bool ReadNext(char* buf, size_t n);

 private:
  int fd_;
  uint64_t size_;
  uint64_t offset_ = 0;
  uint64_t length_;
  uint64_t done_ = 0;      // bytes of the part handed out by ReadNext
  bool positioned_ = false;  // the descriptor stands at offset_ + done_
};

// Opens `path` for reading only when it names a regular file, without ever
// waiting: a FIFO or a device is opened in non-blocking mode, seen for what it
// is and closed, so no thread waits for a writer that never comes. With
// `allowDirectory`, a directory is answered with `isDir` and no file.
struct OpenedPath {
  FileStat stat;
  std::shared_ptr<FileBody> file;  // empty for a directory
};
std::optional<OpenedPath> OpenRegularFile(const std::string& path, bool allowDirectory = false);

// A read-only tree of files. Paths are relative, "/"-separated, without a
// leading slash; "" is the root.
class FileRoot {
 public:
  virtual ~FileRoot() = default;
  // Entry names of a directory, in ascending byte order; directories end in "/".
  virtual std::vector<std::string> List(std::string_view rel) const = 0;
  // What a path holds, found with one lookup.
  struct Loaded {
    FileStat stat;
    // A file carried in the program: its content (static data).
    std::string_view data;
    // A file on disk: the open file, and its first bytes for its content type.
    std::shared_ptr<FileBody> file;
    std::string head;
  };
  // The path's stat and, for a file, its content or the open file.
  virtual std::optional<Loaded> Load(std::string_view rel) const = 0;
  // A strong validator for the file, or empty text.
  virtual std::string ETag(std::string_view rel) const { return {}; }
  // The Content-Type to send a file with; `head` is its first bytes.
  virtual std::string ContentType(std::string_view rel, std::string_view head) const;
  // True when the files are read from disk at each request: work the server
  // keeps off its I/O threads.
  virtual bool OnDisk() const { return false; }
};

// How the files of a directory on disk are typed.
enum class DiskTyping {
  // Files the program generated from templates the user edits: only the
  // document types it writes (.html, .md, .docx) keep their type; every
  // other file is sent as "text/plain; charset=utf-8", so a generated .vue
  // or .js that looks like HTML never runs as a page of this origin.
  kGeneratedOutput,
  kByExtension,  // by the extension table, sniffing unknown extensions
};

std::shared_ptr<const FileRoot> MakeEmbeddedRoot(std::span<const EmbeddedFile> files);
// A directory on disk, read at each request (it need not exist yet).
std::shared_ptr<const FileRoot> MakeDiskRoot(std::string dir, DiskTyping typing = DiskTyping::kGeneratedOutput);

// Serves `filepath` (the decoded part after the mount prefix, "" or starting
// with "/") from `root`. Answers 404 through the not-found answer.
void ServeFile(Context& c, const FileRoot& root, std::string_view prefix, std::string_view filepath);

// Serves one file on disk as a static file (used for single downloads);
// anything but a regular file is not found.
void ServeDiskFile(Context& c, const std::string& path);

// Content type for a file name; sniffs `head` when the extension is unknown.
std::string ContentTypeFor(std::string_view name, std::string_view head);

}  // namespace vintrel::http
