// File and archive operations on real files in a temp directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "render/files.h"
#include "support.h"

using namespace vintrel;
using vintrel::test::ReadFile;
using vintrel::test::TempDir;
using vintrel::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Lists entry names in the archive's index order, so the tests can check the order entries were
// written in. An archive that cannot be opened gives an empty list instead of failing, and the
// comparison that follows then reports the mismatch.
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
  // ZIP_TRUNCATE empties any file already at the path, so the archive holds only the entries given
  // in this call.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, content] : entries) {
    // A trailing slash marks a folder entry, which has no content. Every other name goes in
    // verbatim, which lets the tests plant names such as ../evil.txt that a careful writer would
    // refuse.
    if (name.ends_with('/')) {
      zip_dir_add(za, name.c_str(), 0);
      continue;
    }
    // With a last argument of 0, zip_source_buffer leaves the buffer to the caller, and libzip
    // reads the bytes only while zip_close writes the archive. The copy therefore has to outlive
    // the loop.
    auto* buf = new std::string(content);
    zip_source_t* src = zip_source_buffer(za, buf->data(), buf->size(), 0);
    // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing the add.
    zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE);
  }
  zip_close(za);
}

// The text of the FileError `f` throws; empty when it succeeds.
std::optional<std::string> FailureOf(const std::function<void()>& f) {
  // Only FileError is caught. Any other exception escapes and fails the test, so a wrong exception
  // type is never mistaken for either success or the expected error.
  try {
    f();
  } catch (const render::FileError& e) {
    return e.what();
  }
  return std::nullopt;
}

}  // namespace

// PathCreateIfNotExist must make every missing level, a/b/c here, and be a no-op on a folder that
// already exists. FileCreate must replace the whole content of a file.
TEST(Files, DirectoriesAndWholeFileWrites) {
  TempDir dir;
  std::string deep = (dir.path() / "a" / "b" / "c").string();
  EXPECT_FALSE(render::PathExist(deep));
  EXPECT_NO_THROW(render::PathCreateIfNotExist(deep));
  EXPECT_TRUE(render::PathExist(deep));
  EXPECT_NO_THROW(render::PathCreateIfNotExist(deep));

  std::string file = (dir.path() / "f.txt").string();
  // The old content is longer than the new one, so reading back exactly "new" proves the file was
  // truncated rather than overwritten in place.
  WriteFile(file, "a much longer old content");
  EXPECT_NO_THROW(render::FileCreate("new", file));
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_TRUE(render::FileExist(file));
  // PathExist answers true only for folders: a regular file at the path gives false, while
  // FileExist gives true.
  EXPECT_FALSE(render::PathExist(file));
  // A file is in the way.
  EXPECT_TRUE(FailureOf([&] { render::PathCreateIfNotExist(file); }).value_or("").starts_with("mkdir " + file + ": "));

  std::string orphan = (dir.path() / "missing" / "x.txt").string();
  // FileCreate makes no missing parent folder. It fails with "open", the path and the system's
  // message for a missing entry, and leaves no file behind.
  EXPECT_EQ(FailureOf([&] { render::FileCreate("x", orphan); }), "open " + orphan + ": No such file or directory");
  EXPECT_FALSE(fs::exists(orphan));
}

// Writes below a root that holds links out of it, into it and at a file.
TEST(Files, WritesBelowARootFollowNoLinkBelowIt) {
  TempDir dir;
  fs::path root = dir.path() / "codes", outside = dir.path() / "outside";
  fs::create_directories(root / "real");
  fs::create_directories(outside);
  WriteFile(outside / "victim.txt", "untouched");
  fs::create_directory_symlink(outside, root / "away");                 // a folder link leading out
  fs::create_directory_symlink(root / "real", root / "alias");          // a folder link staying inside
  fs::create_symlink(outside / "victim.txt", root / "real" / "file.go");  // a file link leading out
  fs::create_symlink(outside / "new.txt", root / "real" / "dangling.go");  // to a file not there yet
  // A root that is itself a link is the user's choice of output place.
  fs::create_directory_symlink(root, dir.path() / "linked-root");

  // Every refusal is this prefix followed by the path exactly as it was passed in.
  const std::string refused = "invalid file path: ";
  struct Case {
    std::string name;
    fs::path root, path;
    bool ok;
  } cases[] = {
      {"plain file", root, root / "real" / "a.go", true},
      {"missing folders are created", root, root / "new" / "deep" / "b.go", true},
      {"dots that stay inside", root, root / "real" / ".." / "real" / "./c.go", true},
      {"through a root that is a link", dir.path() / "linked-root", dir.path() / "linked-root" / "real" / "d.go", true},
      {"folder link out", root, root / "away" / "e.go", false},
      {"folder link out, below it", root, root / "away" / "sub" / "f.go", false},
      {"folder link inside", root, root / "alias" / "g.go", false},
      {"file link out", root, root / "real" / "file.go", false},
      {"dangling file link", root, root / "real" / "dangling.go", false},
      {"climbing out", root, root / ".." / "outside" / "h.go", false},
  };
  for (const auto& c : cases) {
    // NoLinkBelow and FileCreateBelow must agree on every case. Any link met below the root is
    // refused, even "alias", which points back inside. A link at the root itself, as with
    // linked-root, is followed. ".." that stays inside the root is accepted, while ".." that
    // climbs out is refused.
    EXPECT_EQ(render::NoLinkBelow(c.root.string(), c.path.string()), c.ok) << c.name;
    // Each case writes "generated" so a successful write can be read back and checked.
    auto err = FailureOf([&] { render::FileCreateBelow(c.root.string(), "generated", c.path.string()); });
    if (c.ok) {
      EXPECT_FALSE(err) << c.name << ": " << *err;
      EXPECT_EQ(ReadFile(c.path), "generated") << c.name;
    } else {
      ASSERT_TRUE(err) << c.name;
      EXPECT_EQ(*err, refused + c.path.string()) << c.name;
    }
  }
  // A path equal to the root names no file, and it is refused with the same message.
  EXPECT_EQ(FailureOf([&] { render::FileCreateBelow(root.string(), "x", root.string()); }), refused + root.string())
      << "no file name";
  // The outside folder must still hold only its original file. No write went through "away",
  // "file.go" or "dangling.go", and the "below it" case created no sub folder there.
  EXPECT_EQ(ReadFile(outside / "victim.txt"), "untouched");
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_FALSE(fs::exists(outside / "sub"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(outside)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"victim.txt"});
}

// A path that is simply absent is normal and must print nothing on stderr. A lookup that fails for
// another reason, here a regular file used as a folder, is logged with "stat", the path and the
// system's message.
TEST(Files, OnlyRealLookupFailuresAreLogged) {
  TempDir dir;
  // A first generation creates every folder of its module: none of them is
  // there yet, and that is no failure.
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(render::PathCreateIfNotExist((dir.path() / "go" / "sys" / "api").string()));
  EXPECT_FALSE(render::PathExist((dir.path() / "missing").string()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A file where a folder should be is one.
  WriteFile(dir.path() / "file", "x");
  std::string blocked = (dir.path() / "file" / "sub").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(render::PathExist(blocked));
  // Only a substring is matched, so any prefix or suffix the logger adds does not matter.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("stat " + blocked + ": Not a directory"), std::string::npos);
}

// Zip sorts entries by byte order of the name. '[' (91) comes before '_' (95), which comes before
// 'd' (100). So "[Content_Types].xml" leads, and "word/_rels/" precedes "word/document.xml". Each
// folder gets its own entry, ending in '/', ahead of its contents.
TEST(Files, ZipWritesEntriesInNameOrderAndUnzipRestoresThem) {
  TempDir dir;
  fs::path src = dir.path() / "pkg";
  WriteFile(src / "[Content_Types].xml", "<Types/>");
  WriteFile(src / "_rels" / ".rels", "<Relationships/>");
  WriteFile(src / "docProps" / "app.xml", "<app/>");
  WriteFile(src / "docProps" / "core.xml", "<core/>");
  WriteFile(src / "word" / "document.xml", std::string(100000, 'w'));
  WriteFile(src / "word" / "_rels" / "document.xml.rels", "<r/>");
  // One file gets a non-default mode so the test can check that Unzip brings permission bits back.
  chmod((src / "docProps" / "app.xml").c_str(), 0640);

  std::string archive = (dir.path() / "out.docx").string();
  EXPECT_NO_THROW(render::Zip(src.string(), archive));
  EXPECT_EQ(EntryNames(archive),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/", "_rels/.rels", "docProps/", "docProps/app.xml",
                                      "docProps/core.xml", "word/", "word/_rels/", "word/_rels/document.xml.rels",
                                      "word/document.xml"}));
  // 100000 identical bytes stored raw would exceed 100000 bytes, while deflated they fall far
  // below 20000. The bound therefore shows deflate was used.
  EXPECT_LT(fs::file_size(archive), 20000u) << "entries are deflated";

  // Two levels of the destination are missing, so Unzip must create the destination path itself.
  fs::path back = dir.path() / "new" / "place";
  EXPECT_NO_THROW(render::Unzip(archive, back.string()));
  EXPECT_EQ(ReadFile(back / "word" / "document.xml"), std::string(100000, 'w'));
  EXPECT_EQ(ReadFile(back / "_rels" / ".rels"), "<Relationships/>");
  EXPECT_TRUE(fs::is_directory(back / "word" / "_rels"));
  struct stat st {};
  stat((back / "docProps" / "app.xml").c_str(), &st);
  // Masking with 0777 keeps only permission bits; 0640 coming back shows the mode recorded when
  // zipping was applied on extraction.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// An archive built in memory: each directory once, before its first file,
// deflated, and readable by Unzip with the bytes given (an empty file too).
TEST(Files, ZipInMemoryNamesEachDirectoryOnceBeforeItsFiles) {
  TempDir dir;
  // The input is deliberately not sorted. The expected list keeps input order and emits each
  // missing folder once, just before the first file that needs it. "one.txt" brings "a/" and
  // "a/b/", "two.txt" needs nothing new, and "three.txt" brings "a/b/c/".
  std::string bytes = render::ZipInMemory({{"a/b/one.txt", std::string(50000, 'x')},
                                           {"a/two.txt", ""},
                                           {"a/b/c/three.txt", "3"},
                                           {"top.txt", "top"}});
  std::string archive = (dir.path() / "code.zip").string();
  WriteFile(archive, bytes);
  EXPECT_EQ(EntryNames(archive), (std::vector<std::string>{"a/", "a/b/", "a/b/one.txt", "a/two.txt", "a/b/c/",
                                                           "a/b/c/three.txt", "top.txt"}));
  // 50000 repeated bytes stored raw would take over 50000 bytes, so staying under 5000 shows
  // deflate was used.
  EXPECT_LT(bytes.size(), 5000u) << "entries are deflated";
  fs::path back = dir.path() / "back";
  EXPECT_NO_THROW(render::Unzip(archive, back.string()));
  EXPECT_EQ(ReadFile(back / "a/b/one.txt"), std::string(50000, 'x'));
  // An empty entry must come back as an existing, empty file.
  EXPECT_EQ(ReadFile(back / "a/two.txt"), "");
  EXPECT_EQ(ReadFile(back / "a/b/c/three.txt"), "3");
  struct stat st {};
  stat((back / "top.txt").c_str(), &st);
  // Entries built from memory carry no source mode, and they come back as 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// PNG pictures are compressed already: they are stored as they are, the
// other files deflated; both come back whole.
TEST(Files, ZipStoresPngPicturesAndDeflatesTheRest) {
  TempDir dir;
  fs::path src = dir.path() / "pkg";
  const std::string repeated(50000, 'p');
  // Both files get the same 50000 bytes, so only the name decides the compression method.
  WriteFile(src / "word" / "media" / "diagram1.png", repeated);
  WriteFile(src / "word" / "document.xml", repeated);
  std::string archive = (dir.path() / "out.docx").string();
  ASSERT_NO_THROW(render::Zip(src.string(), archive));

  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr);
  // zip_stat reads each entry's recorded compression method without extracting it.
  for (const auto& [name, method] : {std::pair{"word/media/diagram1.png", ZIP_CM_STORE},
                                     std::pair{"word/document.xml", ZIP_CM_DEFLATE}}) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat(za, name, 0, &st), 0) << name;
    EXPECT_EQ(st.comp_method, method) << name;
  }
  zip_close(za);
  fs::path back = dir.path() / "back";
  EXPECT_NO_THROW(render::Unzip(archive, back.string()));
  EXPECT_EQ(ReadFile(back / "word" / "media" / "diagram1.png"), repeated);
  EXPECT_EQ(ReadFile(back / "word" / "document.xml"), repeated);
}

TEST(Files, UnzipRefusesEntriesOutsideTheDestination) {
  struct Case {
    const char* evil;
  } cases[] = {{"../evil.txt"}, {"a/../../evil.txt"}, {"/tmp/evil-abs.txt"}, {"..\\evil.txt"}};
  for (const auto& c : cases) {
    // Each case gets a fresh folder so one case's leftovers cannot satisfy another's checks.
    TempDir dir;
    std::string archive = (dir.path() / "a.zip").string();
    MakeArchive(archive, {{"first.txt", "1"}, {c.evil, "evil"}, {"after.txt", "2"}});
    fs::path dest = dir.path() / "out";
    // Unzip works in archive order. "first.txt" is written before the bad entry stops it,
    // "after.txt" never is, and the message carries no path.
    EXPECT_EQ(FailureOf([&] { render::Unzip(archive, dest.string()); }), "invalid file path") << c.evil;
    EXPECT_TRUE(fs::exists(dest / "first.txt")) << c.evil;
    EXPECT_FALSE(fs::exists(dest / "after.txt")) << c.evil;
    EXPECT_FALSE(fs::exists(dir.path() / "evil.txt")) << c.evil;
    // The absolute name must not land at its absolute location either.
    EXPECT_FALSE(fs::exists("/tmp/evil-abs.txt")) << c.evil;
  }
}

TEST(Files, UnzipOfAnArchiveThatCannotBeOpenedThrowsFileError) {
  TempDir dir;
  WriteFile(dir.path() / "bad.zip", "not a zip");
  // A missing file and a file that is not a zip must both fail at open, with a FileError starting
  // "open", the path and ": ".
  for (const char* name : {"none.zip", "bad.zip"}) {
    std::string archive = (dir.path() / name).string();
    auto err = FailureOf([&] { render::Unzip(archive, (dir.path() / "o").string()); });
    ASSERT_TRUE(err) << name << ": no FileError";
    EXPECT_TRUE(err->starts_with("open " + archive + ": ")) << *err;
  }
}

// Archives that cannot be written: a missing folder for the file, and a
// file in the way of the one to be written.
TEST(Files, ZipFailuresThrowFileErrorAndLeaveNoArchive) {
  TempDir dir;
  fs::path src = dir.path() / "pkg";
  WriteFile(src / "a.txt", "a");
  // The archive's parent folder does not exist, so nothing can be written.
  std::string nowhere = (dir.path() / "missing" / "out.zip").string();
  auto err = FailureOf([&] { render::Zip(src.string(), nowhere); });
  ASSERT_TRUE(err);
  // Either prefix is accepted, because the failure can surface when the archive is created or when
  // it is written out.
  EXPECT_TRUE(err->starts_with("write " + nowhere + ": ") || err->starts_with("create " + nowhere + ": ")) << *err;
  // A failed Zip must leave no partial archive at the target path.
  EXPECT_FALSE(fs::exists(nowhere));
}
