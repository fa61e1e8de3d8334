// File and archive operations shared by the generators: existence tests,
// directory trees, whole-file writes, and ZIP packing and unpacking (the Word
// export turns its package into a directory tree and back).
//
// Directories are created with mode 0777 and files with 0666, both before the
// process's file-creation mask. Every file opened here is closed on every path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vintrel::files {

// True when `path` exists and is a directory. A failed lookup writes one line
// to standard error and answers false.
bool PathExist(const std::string& path);

// Creates the directory with all missing parents unless PathExist is true.
// Returns the error text on failure.
std::optional<std::string> PathCreateIfNotExist(const std::string& path);

// True when anything exists at `path`.
bool FileExist(const std::string& path);

// Writes `content` as the whole file (created or truncated). The parent
// directory must exist. Returns the error text on failure.
std::optional<std::string> FileCreate(std::string_view content, const std::string& path);

// Packs the tree below `sourceDir` into a new archive at `archivePath`:
// depth first, entries in ascending byte order of their names, directories as
// "name/" entries without data, files compressed with Deflate and carrying
// their modification time and permission bits. Returns the error text when
// the archive cannot be created or written.
std::optional<std::string> Zip(const std::string& sourceDir, const std::string& archivePath);

// Unpacks every entry of `archivePath` below `destDir` (created when
// missing), in central-directory order, restoring permission bits. An entry
// whose name would land outside `destDir` stops the unpacking with
// "invalid file path"; nothing is written outside. An archive that cannot be
// opened stops the request (StopWithError). Returns the error text of a failed
// entry, or nothing.
std::optional<std::string> Unzip(const std::string& archivePath, const std::string& destDir);

}  // namespace vintrel::files
