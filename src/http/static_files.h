// Static file serving from the file tree carried in the program and from a
// directory on disk.
//
// Requests are confined to their root: paths with "..", back-slashes or NUL
// bytes are not found, and on disk a path that resolves (through symbolic
// links) outside the root is not found either. Files are served with a
// content type chosen by their root (see DiskTyping), single byte ranges,
// conditional requests, directory index pages and listings.
#pragma once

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

// A read-only tree of files. Paths are relative, "/"-separated, without a
// leading slash; "" is the root.
class FileRoot {
 public:
  virtual ~FileRoot() = default;
  virtual std::optional<FileStat> Stat(std::string_view rel) const = 0;
  // The whole content of a file. Embedded files answer a view of static data;
  // disk files fill `storage` and answer a view of it.
  virtual std::optional<std::string_view> Read(std::string_view rel, std::string& storage) const = 0;
  // Entry names of a directory, in ascending byte order; directories end in "/".
  virtual std::vector<std::string> List(std::string_view rel) const = 0;
  // Stat and, for a file, its content in one step (one path lookup).
  struct Loaded {
    FileStat stat;
    std::string_view data;  // empty for directories
  };
  virtual std::optional<Loaded> Load(std::string_view rel, std::string& storage) const {
    auto st = Stat(rel);
    if (!st) return std::nullopt;
    if (st->isDir) return Loaded{*st, {}};
    auto data = Read(rel, storage);
    if (!data) return std::nullopt;
    return Loaded{*st, *data};
  }
  // A strong validator for the file, or empty text.
  virtual std::string ETag(std::string_view rel) const { return {}; }
  // The Content-Type to send a file with; `head` is its first bytes.
  virtual std::string ContentType(std::string_view rel, std::string_view head) const;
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

// Serves one file on disk as a static file (used for single downloads).
void ServeDiskFile(Context& c, const std::string& path);

// Content type for a file name; sniffs `head` when the extension is unknown.
std::string ContentTypeFor(std::string_view name, std::string_view head);

}  // namespace vintrel::http
