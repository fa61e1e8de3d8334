// File and archive operations on POSIX and libzip (see files.h).
#include "render/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "core/log.h"
#include "core/platform.h"

namespace vintrel::render {

namespace fs = std::filesystem;

namespace {

// A line on standard error with the date, as the standard log writes it.
void StdLog(const std::string& message) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line = stamp + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string Errno(const std::string& op, const std::string& path) { return op + " " + path + ": " + std::strerror(errno); }

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Discards an unfinished archive unless it was closed.
struct ArchiveGuard {
  zip_t* za = nullptr;
  ~ArchiveGuard() {
    if (za) zip_discard(za);
  }
};

// Creates `path` with all missing parents; the error code says why not.
std::error_code TryMakeDirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(platform::PathOfText(path), ec);
  return ec;
}

void MakeDirs(const std::string& path) {
  if (std::error_code ec = TryMakeDirs(path)) throw FileError("mkdir " + path + ": " + ec.message());
}

// Writes all of `content` to the open file `fd` (named `path` in errors).
void WriteWhole(int fd, std::string_view content, const std::string& path) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string err = Errno("write", path);
      StdLog(err);
      throw FileError(err);
    }
    done += static_cast<size_t>(n);
  }
}

// The steps of `path` below `root`, both taken as written with "." and ".."
// resolved; empty when `path` is not below `root`.
std::optional<std::vector<std::string>> StepsBelow(const std::string& root, const std::string& path) {
  fs::path rel = platform::PathOfText(path).lexically_normal().lexically_relative(
      platform::PathOfText(root).lexically_normal());
  if (rel.empty()) return std::nullopt;  // one absolute, the other not
  std::vector<std::string> steps;
  for (const auto& step : rel) {
    if (step == "..") return std::nullopt;
    if (!step.empty() && step != ".") steps.push_back(platform::TextOfPath(step));
  }
  return steps;
}

#ifndef _WIN32
// True when `name` in the directory `dir` is a symbolic link.
bool IsLinkAt(int dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}
#endif

// Names of a directory's entries in ascending byte order.
std::vector<std::string> SortedEntries(const std::string& dir, bool& ok) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  ok = d != nullptr;
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The archive name of a walked path: "/" separators, the source prefix and one
// leading separator removed.
std::string EntryName(const std::string& path, const std::string& source) {
  std::string name = path;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.starts_with(source)) name.erase(0, source.size());
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.erase(0, 1);
  return name;
}

// Adds `path` (and below it, for a directory) to the archive. Returns false
// when the walk has to stop.
bool AddTree(zip_t* za, const std::string& path, const std::string& source) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  bool isRoot = path == source;
  if (S_ISDIR(st.st_mode)) {
    if (!isRoot) {
      std::string name = EntryName(path, source) + "/";
      zip_int64_t idx = zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8);
      if (idx < 0) return false;
      zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), st.st_mtime, 0);
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>((S_IFDIR | (st.st_mode & 07777)) << 16));
    }
    bool ok;
    for (const auto& child : SortedEntries(path, ok))
      if (!AddTree(za, path + "/" + child, source)) return false;
    return ok;
  }
  if (!S_ISREG(st.st_mode)) return true;  // sockets, links: not part of a package
  std::string name = EntryName(path, source);
  // The data is read when the archive is written; libzip opens and closes the file itself.
  zip_source_t* src = zip_source_file(za, path.c_str(), 0, -1);
  if (!src) return false;
  zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (idx < 0) {
    zip_source_free(src);
    return false;
  }
  auto i = static_cast<zip_uint64_t>(idx);
  // A PNG is compressed already; deflating it again costs time and gains nothing.
  zip_set_file_compression(za, i, name.ends_with(".png") ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  zip_file_set_mtime(za, i, st.st_mtime, 0);
  zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX,
                                   static_cast<zip_uint32_t>((S_IFREG | (st.st_mode & 07777)) << 16));
  return true;
}

// Lexically normalised path: duplicate separators, "." and ".." resolved,
// '/' between steps (Windows would write '\\').
std::string Normalise(const std::string& path) {
  return platform::GenericTextOfPath(platform::PathOfText(path).lexically_normal());
}

void ExtractFile(zip_t* za, zip_uint64_t index, const std::string& target, mode_t mode) {
  MakeDirs(platform::TextOfPath(platform::PathOfText(target).parent_path()));
  Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode)};
  if (out.fd < 0) throw FileError(Errno("open", target));
  zip_file_t* in = zip_fopen_index(za, index, 0);
  if (!in) throw FileError(std::string("open entry: ") + zip_strerror(za));
  char buf[65536];
  zip_int64_t n;
  std::optional<std::string> err;
  while ((n = zip_fread(in, buf, sizeof buf)) > 0) {
    if (::write(out.fd, buf, static_cast<size_t>(n)) != n) {
      err = Errno("write", target);
      break;
    }
  }
  if (!err && n < 0) err = std::string("read entry: ") + zip_file_strerror(in);
  zip_fclose(in);
  if (err) throw FileError(*err);
}

}  // namespace

bool PathExist(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A missing path is the usual answer before a directory is created; only
    // other failures (no permission, a file in the way, ...) are worth a line.
    if (errno != ENOENT) StdLog(Errno("stat", path));
    return false;
  }
  return S_ISDIR(st.st_mode);
}

void PathCreateIfNotExist(const std::string& path) {
  if (!PathExist(path)) MakeDirs(path);
}

bool FileExist(const std::string& path) {
  struct stat st {};
  int rc = ::stat(path.c_str(), &st);
  std::string failure = rc == 0 ? "" : Errno("stat", path);
  VLOG_INFO(log::Shared(), "-----FileExist---------", path, " size=", static_cast<long long>(rc == 0 ? st.st_size : 0),
            " ", failure);
  return rc == 0;
}

void FileCreate(std::string_view content, const std::string& path) {
  Fd f{::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (f.fd < 0) {
    std::string err = Errno("open", path);
    StdLog(err);
    throw FileError(err);
  }
  WriteWhole(f.fd, content, path);
}

bool NoLinkBelow(const std::string& root, const std::string& path) {
  auto steps = StepsBelow(root, path);
  if (!steps) return false;
  fs::path at = platform::PathOfText(root);
  for (const auto& step : *steps) {
    at /= platform::PathOfText(step);
    struct stat st {};
    // A step that does not exist yet has nothing below it to look at.
    if (::lstat(platform::TextOfPath(at).c_str(), &st) != 0) return true;
    if (S_ISLNK(st.st_mode)) return false;
  }
  return true;
}

void FileCreateBelow(const std::string& root, std::string_view content, const std::string& path) {
  const FileError refused(std::string(kInvalidFilePath) + ": " + path);
  auto steps = StepsBelow(root, path);
  if (!steps || steps->empty()) throw refused;
  MakeDirs(root);
#ifdef _WIN32
  // No directory descriptors to walk down here: the steps are checked for
  // links (junctions) first, then created.
  if (!NoLinkBelow(root, path)) throw refused;
  std::string full = root;
  for (const auto& step : *steps) full += "/" + step;
  MakeDirs(platform::TextOfPath(platform::PathOfText(full).parent_path()));
  FileCreate(content, full);
#else
  Fd dir{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) throw FileError(Errno("open", root));
  for (size_t i = 0; i + 1 < steps->size(); ++i) {
    const char* name = (*steps)[i].c_str();
    int next = ::openat(dir.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && (::mkdirat(dir.fd, name, 0777) == 0 || errno == EEXIST))
      next = ::openat(dir.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) throw IsLinkAt(dir.fd, name) ? refused : FileError(Errno("open", path));
    ::close(dir.fd);
    dir.fd = next;
  }
  const char* name = steps->back().c_str();
  Fd f{::openat(dir.fd, name, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666)};
  if (f.fd < 0) {
    FileError err = IsLinkAt(dir.fd, name) ? refused : FileError(Errno("open", path));
    StdLog(err.what());
    throw err;
  }
  WriteWhole(f.fd, content, path);
#endif
}

void Zip(const std::string& sourceDir, const std::string& archivePath) {
  std::cout << "--------> " << sourceDir << "\n------------------------> " << archivePath << std::endl;
  int zerr = 0;
  ArchiveGuard archive{zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr)};
  if (!archive.za) {
    zip_error_t e;
    zip_error_init_with_code(&e, zerr);
    std::string err = "create " + archivePath + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    throw FileError(err);
  }
  AddTree(archive.za, sourceDir, sourceDir);
  // On failure the guard discards the unfinished archive.
  if (zip_close(archive.za) != 0)
    throw FileError(std::string("write ") + archivePath + ": " + zip_strerror(archive.za));
  archive.za = nullptr;
}

namespace {

// The error text of a libzip error code.
std::string ZipErrorText(const zip_error_t* error) { return zip_error_strerror(const_cast<zip_error_t*>(error)); }

// Sets time and Unix permission bits of entry `index`.
void StampEntry(zip_t* za, zip_int64_t index, std::time_t now, mode_t mode) {
  auto i = static_cast<zip_uint64_t>(index);
  zip_file_set_mtime(za, i, now, 0);
  zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(mode << 16));
}

// Adds the entries of `entries` to `za`, their directories first; the
// data stays owned by `entries`, which outlives the archive.
void AddEntries(zip_t* za, const std::vector<ArchiveEntry>& entries) {
  std::time_t now = std::time(nullptr);
  std::vector<std::string> dirs;
  auto fail = [&](const std::string& what) { throw FileError("zip " + what + ": " + zip_strerror(za)); };
  for (const ArchiveEntry& e : entries) {
    for (std::size_t slash = e.name.find('/'); slash != std::string::npos; slash = e.name.find('/', slash + 1)) {
      std::string dir = e.name.substr(0, slash + 1);
      if (std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) continue;
      zip_int64_t idx = zip_dir_add(za, dir.c_str(), ZIP_FL_ENC_UTF_8);
      if (idx < 0) fail(dir);
      StampEntry(za, idx, now, S_IFDIR | 0755);
      dirs.push_back(std::move(dir));
    }
    zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    if (!src) fail(e.name);
    zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      zip_source_free(src);
      fail(e.name);
    }
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
    StampEntry(za, idx, now, S_IFREG | 0644);
  }
}

// The bytes a closed archive left in its buffer source.
std::string ReadBack(zip_source_t* src) {
  if (zip_source_open(src) < 0) throw FileError("zip read: " + ZipErrorText(zip_source_error(src)));
  std::string out;
  char buf[65536];
  zip_int64_t n;
  while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  zip_source_close(src);
  if (n < 0) throw FileError("zip read: " + ZipErrorText(zip_source_error(src)));
  return out;
}

}  // namespace

std::string ZipInMemory(const std::vector<ArchiveEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) {
    std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    throw FileError("zip: " + text);
  }
  // The archive owns the source once opened; one more reference keeps it
  // readable after the archive is closed.
  zip_source_keep(buffer);
  struct SourceRef {
    zip_source_t* src;
    ~SourceRef() { zip_source_free(src); }
  } keepBuffer{buffer};
  ArchiveGuard archive{zip_open_from_source(buffer, ZIP_TRUNCATE, &error)};
  if (!archive.za) {
    std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    zip_source_free(buffer);  // the reference the archive would have taken
    throw FileError("zip: " + text);
  }
  zip_error_fini(&error);
  AddEntries(archive.za, entries);
  if (zip_close(archive.za) != 0) throw FileError(std::string("zip: ") + zip_strerror(archive.za));
  archive.za = nullptr;
  return ReadBack(buffer);
}

void Unzip(const std::string& archivePath, const std::string& destDir) {
  // A destination that cannot be made fails at its first entry, which names the file.
  if (!FileExist(destDir)) TryMakeDirs(destDir);
  int zerr = 0;
  ArchiveGuard archive{zip_open(archivePath.c_str(), ZIP_RDONLY, &zerr)};
  if (!archive.za) {
    zip_error_t e;
    zip_error_init_with_code(&e, zerr);
    std::string err = "open " + archivePath + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    throw FileError(err);
  }
  std::string root = Normalise(destDir);
  if (root.ends_with('/') && root.size() > 1) root.pop_back();
  zip_int64_t count = zip_get_num_entries(archive.za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* rawName = zip_get_name(archive.za, index, ZIP_FL_ENC_GUESS);
    std::string name = rawName ? rawName : "";
    std::string target = Normalise(destDir + "/" + name);
    std::cout << "unzipping file  " << target << std::endl;
    // Absolute names, "..", and back-slash tricks all end up outside the root here.
    bool absolute = name.starts_with('/') || (name.size() > 1 && name[1] == ':');
    if (absolute || name.find('\\') != std::string::npos || !target.starts_with(root + "/")) {
      std::cout << kInvalidFilePath << std::endl;
      throw FileError(std::string(kInvalidFilePath));
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attrs = 0;
    zip_file_get_external_attributes(archive.za, index, 0, &opsys, &attrs);
    mode_t mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attrs >> 16) : 0;
    bool isDir = name.ends_with('/') || S_ISDIR(mode);
    if (isDir) {
      std::cout << "creating directory..." << std::endl;
      MakeDirs(target);
      continue;
    }
    mode_t perm = (mode & 07777) ? (mode & 0777) : 0666;
    ExtractFile(archive.za, index, target, perm);
  }
}

}  // namespace vintrel::render
