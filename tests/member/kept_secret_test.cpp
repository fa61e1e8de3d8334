// The installation secret file: made once, private, never through a link,
// and the same for processes that start together.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "support.h"
#include "member/kept_secret.h"

namespace vintrel::member {
namespace {

namespace fs = std::filesystem;

// A well-formed kept secret: 64 lowercase hex digits, the shape IsSecret requires.
const std::string kValidSecret(64, 'a');

// lstat reports a link at the path as a link instead of following it; only the permission bits
// (07777) are returned.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Matches the whole text, so a trailing newline or any upper-case digit makes it false.
bool IsSecret(const std::string& text) { return std::regex_match(text, std::regex("[0-9a-f]{64}")); }

// Names in `dir`: a made secret leaves no temporary file behind.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(KeptSecret, MadeOnceAndKept) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> before;  // what is at the path first
    bool made;
  };
  // A file of 64 lowercase hex digits is kept as it is, with or without a trailing newline and
  // even at mode 0644; any other content (empty, 40 digits, upper case, 100000 bytes) is replaced
  // by a newly made secret.
  const Case cases[] = {
      {"nothing there", [](const fs::path&) {}, true},
      {"a kept secret", [](const fs::path& p) { test::WriteFile(p, kValidSecret + "\n"); }, false},
      {"a kept secret readable by everyone",
       [](const fs::path& p) {
         test::WriteFile(p, kValidSecret);
         fs::permissions(p, fs::perms(0644));
       },
       false},
      {"an empty file", [](const fs::path& p) { test::WriteFile(p, ""); }, true},
      {"half a secret", [](const fs::path& p) { test::WriteFile(p, kValidSecret.substr(0, 40)); }, true},
      {"upper-case digits", [](const fs::path& p) { test::WriteFile(p, std::string(64, 'A')); }, true},
      {"something long", [](const fs::path& p) { test::WriteFile(p, std::string(100000, 'a')); }, true},
  };
  mode_t oldMask = ::umask(0);  // the file is private whatever the umask allows
  for (const auto& c : cases) {
    test::TempDir dir;
    fs::path path = dir.path() / ".vintrel-secret";
    // before runs on the path inside a fresh temporary directory, so every case starts with
    // nothing else there.
    c.before(path);
    KeptSecret first = LoadOrCreateSecret(path);
    EXPECT_EQ(first.created, c.made) << c.name;
    EXPECT_TRUE(IsSecret(first.text)) << c.name;
    if (!c.made) {
      EXPECT_EQ(first.text, kValidSecret) << c.name;
    }
    // Even the case that starts at 0644 must end at 0600, so loading a kept secret also narrows
    // its mode.
    EXPECT_EQ(ModeOf(path), 0600u) << c.name;
    std::string kept = test::ReadFile(path);
    // The file may hold the secret with or without one trailing newline; at most 80 bytes of it
    // are printed on failure.
    EXPECT_TRUE(kept == first.text || kept == first.text + "\n") << c.name << ": " << kept.substr(0, 80);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{".vintrel-secret"}) << c.name;

    // A second load must find what the first left and return it unchanged, never making another.
    KeptSecret again = LoadOrCreateSecret(path);
    EXPECT_FALSE(again.created) << c.name;
    EXPECT_EQ(again.text, first.text) << c.name;
  }
  ::umask(oldMask);
}

// Each case leaves at the path something that is not a regular file, or gives a path whose folder
// is missing; loading must throw a runtime_error that names the path but holds none of the secret
// written into the other file.
TEST(KeptSecret, RefusedWithoutRevealingAnything) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& path, const fs::path& other)> before;
  };
  const Case cases[] = {
      {"a link to another file", [](const fs::path& p, const fs::path& other) { fs::create_symlink(other, p); }},
      {"a dangling link", [](const fs::path& p, const fs::path& other) { fs::create_symlink(other / "none", p); }},
      {"a directory", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }},
      {"a pipe", [](const fs::path& p, const fs::path&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder that is not there", [](const fs::path&, const fs::path&) {}},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    fs::path other = dir.path() / "elsewhere";
    test::WriteFile(other, kValidSecret);
    // Only the last case points into a folder that does not exist, and its before does nothing.
    fs::path path = c.name == "a folder that is not there" ? dir.path() / "gone" / ".vintrel-secret"
                                                            : dir.path() / ".vintrel-secret";
    c.before(path, other);
    try {
      LoadOrCreateSecret(path);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::runtime_error& e) {
      std::string message = e.what();
      EXPECT_NE(message.find(path.string()), std::string::npos) << c.name << ": " << message;
      EXPECT_EQ(message.find(kValidSecret), std::string::npos) << c.name << ": " << message;
    }
    // What the link points at is neither read into use nor changed.
    EXPECT_EQ(test::ReadFile(other), kValidSecret) << c.name;
  }
}

// Eight forked children race to load or make the same file; each writes what it got to its own out
// file and exits 0 only when the whole text was written, 1 on a short write or any exception.
TEST(KeptSecret, ProcessesStartingTogetherShareOneSecret) {
  test::TempDir dir;
  fs::path path = dir.path() / ".vintrel-secret";
  constexpr int kProcesses = 8;
  std::vector<std::pair<pid_t, fs::path>> children;
  for (int i = 0; i < kProcesses; ++i) {
    fs::path out = dir.path() / ("out-" + std::to_string(i));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 1;
      try {
        std::string text = LoadOrCreateSecret(path).text;
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        status = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
      } catch (...) {
      }
      ::_exit(status);
    }
    children.emplace_back(pid, out);
  }
  std::set<std::string> seen;
  for (const auto& [pid, out] : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that failed stops the test here before its out file is read.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    seen.insert(test::ReadFile(out));
  }
  // The set holds one text per distinct secret, so it must hold exactly one, equal to what a later
  // load in the parent returns.
  EXPECT_EQ(seen, std::set<std::string>{LoadOrCreateSecret(path).text});
}

}  // namespace
}  // namespace vintrel::member
