// File and archive operations shared by the generators: existence tests,
// directory trees, whole-file writes, and ZIP packing and unpacking (the Word
// export turns its package into a directory tree and back).
//
// Directories are created with mode 0777 and files with 0666, both before the
// process's file-creation mask. Every file opened here is closed on every path.
//
// Each operation either succeeds or throws FileError, whose text names the
// operation, the path and the reason ("<operation> <path>: <reason>"); the
// tests for existence answer false instead. Nothing here answers a request,
// that is the caller's part.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::render {

// A file operation that failed; what() is the error text, for example
// "open /tmp/a.zip: Not a zip archive".
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when `path` exists and is a directory. A lookup that fails for any
// reason other than the path not existing writes one line to standard error;
// every failure answers false.
bool PathExist(const std::string& path);

// Creates the directory with all missing parents unless PathExist is true.
// Throws FileError "mkdir <path>: <reason>".
void PathCreateIfNotExist(const std::string& path);

// True when anything exists at `path`.
bool FileExist(const std::string& path);

// Writes `content` as the whole file (created or truncated). The parent
// directory must exist. Throws FileError ("open ..." or "write ...", also
// written as a line on standard error).
void FileCreate(std::string_view content, const std::string& path);

// The text of every refusal of a path outside its root.
inline constexpr std::string_view kInvalidFilePath = "invalid file path";

// True when no symbolic link lies on the way from `root` to `path`: each
// existing step below `root` is looked at without following it (`root`
// itself may be a link). `path` must lie below `root` as written (".."
// steps resolved); a path outside it answers false.
bool NoLinkBelow(const std::string& root, const std::string& path);

// FileCreate for a path below the directory `root` that no symbolic link
// below `root` can send elsewhere: the missing directories on the way are
// created (0777) and every step, the file included, is opened without
// following links. A path outside `root`, or a link anywhere below it on the
// way, writes nothing and throws FileError "invalid file path: <path>";
// other failures throw as FileCreate does.
void FileCreateBelow(const std::string& root, std::string_view content, const std::string& path);

// Packs the tree below `sourceDir` into a new archive at `archivePath`:
// depth first, entries in ascending byte order of their names, directories as
// "name/" entries without data, files compressed with Deflate (PNG pictures,
// compressed already, stored as they are) and carrying their modification
// time and permission bits. Throws FileError when the archive cannot be
// created or written.
void Zip(const std::string& sourceDir, const std::string& archivePath);

// One file of an archive built in memory: its name ("/" separated, no
// leading "/") and its bytes.
struct ArchiveEntry {
  std::string name;
  std::string data;
};

// A ZIP archive of `entries`, built in memory without touching the disk:
// the entries in the given order, each preceded by a "dir/" entry for every
// directory on its way not named before; files compressed with Deflate,
// modification time now, permission bits 0644 (directories 0755). Throws
// FileError when libzip fails.
std::string ZipInMemory(const std::vector<ArchiveEntry>& entries);

// Unpacks every entry of `archivePath` below `destDir` (created when
// missing), in central-directory order, restoring permission bits. Throws
// FileError when the archive cannot be opened ("open <archive>: <reason>"),
// when an entry cannot be written, and, stopping the unpacking, when an
// entry's name would land outside `destDir` ("invalid file path"); nothing
// is written outside.
void Unzip(const std::string& archivePath, const std::string& destDir);

}  // namespace vintrel::render
