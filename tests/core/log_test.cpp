// Logger levels, line format and message joining, observed on real stdout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "core/log.h"

namespace vlog = vintrel::log;

namespace {

// Captures what the logger writes to file descriptor 1 while `f` runs.
template <class F>
std::string CaptureStdout(F&& f) {
  // Flushing first keeps text that stdio had buffered earlier from landing in the pipe.
  fflush(stdout);
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  int saved = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  f();
  // Stdout is restored and the write end is closed before reading, so read sees end of file
  // instead of waiting forever.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return out;
}

}  // namespace

TEST(Logger, LevelNames) {
  struct Case {
    const char* name;
    int want;
  } cases[] = {{"off", 0}, {"trace", 1}, {"DEBUG", 2}, {"info", 3}, {"Warn", 4},
               {"ERROR", 5}, {"fatal", 6}, {"", 3}, {"verbose", 3}};
  // Names match in any letter case; an empty or unknown name falls back to 3, the same value as
  // info.
  for (auto& c : cases) EXPECT_EQ(vlog::LevelFromName(c.name), c.want) << c.name;
}

TEST(Logger, FiltersByLevelAndFormatsLine) {
  vlog::Logger lg;
  lg.SetLevel("error");
  std::string out = CaptureStdout([&] {
    VLOG_INFO(lg, "dropped");
    VLOG_ERROR(lg, "kept ", 42);
  });
  // Each line is the level letter, the date and time, the source file's base name with its line
  // number, then the message.
  std::regex line(R"(^E \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} log_test\.cpp:\d+: kept 42\n$)");
  EXPECT_TRUE(std::regex_match(out, line)) << out;
}

TEST(Logger, OffWritesEverythingAndSkipsUnusedMessages) {
  vlog::Logger lg;
  // Level "off" filters nothing, so even info is written.
  lg.SetLevel("off");
  std::string out = CaptureStdout([&] { VLOG_INFO(lg, "x"); });
  EXPECT_EQ(out.substr(0, 2), "I ");

  lg.SetLevel("error");
  int evaluated = 0;
  auto costly = [&] { ++evaluated; return 1; };
  CaptureStdout([&] { VLOG_INFO(lg, costly()); });
  // At level error an info call is dropped before its arguments are built, so costly never runs.
  EXPECT_EQ(evaluated, 0);
}

TEST(Logger, JoinsArgumentsWithSpacesOnlyBetweenNonTexts) {
  vlog::Logger lg;
  struct Case {
    std::function<void()> log;
    std::string want;
  };
  std::string a = CaptureStdout([&] { VLOG_INFO(lg, "text", 42); });
  std::string b = CaptureStdout([&] { VLOG_INFO(lg, 1, 2); });
  std::string c = CaptureStdout([&] { VLOG_INFO(lg, 1, "x", 2, 3); });
  EXPECT_TRUE(a.ends_with(": text42\n")) << a;
  EXPECT_TRUE(b.ends_with(": 1 2\n")) << b;
  // A space goes only between two non-text arguments: 1, "x", 2, 3 gives "1x2 3".
  EXPECT_TRUE(c.ends_with(": 1x2 3\n")) << c;
}

TEST(Logger, FatalWritesAndExitsWithStatusOne) {
  // EXPECT_EXIT runs the block in a child process, which must exit with status 1; the empty
  // pattern accepts any stderr.
  EXPECT_EXIT(
      {
        vlog::Logger lg;
        VLOG_FATAL(lg, "auto migrate tables failed: ", "boom");
      },
      ::testing::ExitedWithCode(1), "");
}
