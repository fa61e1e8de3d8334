// File and archive operations on real files in a temp directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <vector>

#include "codegen/files.h"
#include "http/answer.h"
#include "support.h"

using namespace vintrel;
using vintrel::test::ReadFile;
using vintrel::test::TempDir;
using vintrel::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Returns the entry names in the archive's stored index order, or an empty list when the archive
// cannot be opened, so a failed open shows up as a mismatch in the caller's expectation rather
// than as an error.
std::vector<std::string> EntryNames(const std::string& archive) {
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  std::vector<std::string> names;
  if (!za) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names.emplace_back(zip_get_name(za, i, 0));
  zip_close(za);
  return names;
}

// Builds an archive with the given (name, content) entries, names taken as is.
void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  // ZIP_TRUNCATE replaces any archive left at the path, and the names go in exactly as given, so
  // climbing, absolute and back-slash names reach the archive unchanged for the refusal test.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, content] : entries) {
    // A name ending in '/' becomes a directory entry instead of a file with content.
    if (name.ends_with('/')) {
      zip_dir_add(za, name.c_str(), 0);
      continue;
    }
    // The copy is never freed here and libzip is told not to free it, so its bytes stay valid
    // until zip_close reads them to write the entry.
    auto* buf = new std::string(content);
    zip_source_t* src = zip_source_buffer(za, buf->data(), buf->size(), 0);
    // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry of that name.
    zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE);
  }
  zip_close(za);
}

}  // namespace

// An empty optional means success and a present one holds the error. Creating directories twice
// succeeds both times, FileCreate truncates a longer file, and PathExist is false for a plain
// file.
TEST(Files, DirectoriesAndWholeFileWrites) {
  TempDir dir;
  std::string deep = (dir.path() / "a" / "b" / "c").string();
  EXPECT_FALSE(files::PathExist(deep));
  EXPECT_FALSE(files::PathCreateIfNotExist(deep).has_value());
  EXPECT_TRUE(files::PathExist(deep));
  EXPECT_FALSE(files::PathCreateIfNotExist(deep).has_value());

  std::string file = (dir.path() / "f.txt").string();
  WriteFile(file, "a much longer old content");
  // Replacing a longer old text with "new" shows the file is truncated, not overwritten in place.
  EXPECT_FALSE(files::FileCreate("new", file).has_value());
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_TRUE(files::FileExist(file));
  EXPECT_FALSE(files::PathExist(file));
  EXPECT_TRUE(files::PathCreateIfNotExist(file).has_value());  // a file is in the way

  std::string orphan = (dir.path() / "missing" / "x.txt").string();
  // FileCreate makes no missing parent directories: it fails and leaves nothing behind.
  EXPECT_TRUE(files::FileCreate("x", orphan).has_value());
  EXPECT_FALSE(fs::exists(orphan));
}

// Zip writes entries in byte order of their paths, so '[' sorts before '_', which sorts before
// lower-case letters. Each directory gets its own entry with a trailing slash ahead of its
// contents, and "word/_rels/" precedes "word/document.xml".
TEST(Files, ZipWritesEntriesInNameOrderAndUnzipRestoresThem) {
  TempDir dir;
  fs::path src = dir.path() / "pkg";
  WriteFile(src / "[Content_Types].xml", "<Types/>");
  WriteFile(src / "_rels" / ".rels", "<Relationships/>");
  WriteFile(src / "docProps" / "app.xml", "<app/>");
  WriteFile(src / "docProps" / "core.xml", "<core/>");
  WriteFile(src / "word" / "document.xml", std::string(100000, 'w'));
  WriteFile(src / "word" / "_rels" / "document.xml.rels", "<r/>");
  // The 0640 mode set here is checked again after the round trip through Unzip.
  chmod((src / "docProps" / "app.xml").c_str(), 0640);

  std::string archive = (dir.path() / "out.docx").string();
  EXPECT_FALSE(files::Zip(src.string(), archive).has_value());
  EXPECT_EQ(EntryNames(archive),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/", "_rels/.rels", "docProps/", "docProps/app.xml",
                                      "docProps/core.xml", "word/", "word/_rels/", "word/_rels/document.xml.rels",
                                      "word/document.xml"}));
  // 100,000 equal bytes deflate far below 20,000, so stored entries would fail this bound.
  EXPECT_LT(fs::file_size(archive), 20000u) << "entries are deflated";

  // Neither level of the destination exists yet, and Unzip must create both.
  fs::path back = dir.path() / "new" / "place";
  EXPECT_FALSE(files::Unzip(archive, back.string()).has_value());
  EXPECT_EQ(ReadFile(back / "word" / "document.xml"), std::string(100000, 'w'));
  EXPECT_EQ(ReadFile(back / "_rels" / ".rels"), "<Relationships/>");
  EXPECT_TRUE(fs::is_directory(back / "word" / "_rels"));
  struct stat st {};
  stat((back / "docProps" / "app.xml").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Files, UnzipRefusesEntriesOutsideTheDestination) {
  struct Case {
    const char* evil;
  } cases[] = {{"../evil.txt"}, {"a/../../evil.txt"}, {"/tmp/evil-abs.txt"}, {"..\\evil.txt"}};
  for (const auto& c : cases) {
    TempDir dir;
    std::string archive = (dir.path() / "a.zip").string();
    MakeArchive(archive, {{"first.txt", "1"}, {c.evil, "evil"}, {"after.txt", "2"}});
    fs::path dest = dir.path() / "out";
    auto err = files::Unzip(archive, dest.string());
    EXPECT_EQ(err.value_or(""), "invalid file path") << c.evil;
    // Extraction stops at the refused entry: the entry before it stays on disk and the one after
    // it is never written.
    EXPECT_TRUE(fs::exists(dest / "first.txt")) << c.evil;
    EXPECT_FALSE(fs::exists(dest / "after.txt")) << c.evil;
    EXPECT_FALSE(fs::exists(dir.path() / "evil.txt")) << c.evil;
    EXPECT_FALSE(fs::exists("/tmp/evil-abs.txt")) << c.evil;
  }
}

// A missing archive and a file that is not an archive both throw http::Stop instead of returning
// an error text.
TEST(Files, UnzipOfAMissingArchiveStopsTheRequest) {
  TempDir dir;
  EXPECT_THROW(files::Unzip((dir.path() / "none.zip").string(), (dir.path() / "o").string()), http::Stop);
  WriteFile(dir.path() / "bad.zip", "not a zip");
  EXPECT_THROW(files::Unzip((dir.path() / "bad.zip").string(), (dir.path() / "o").string()), http::Stop);
}
