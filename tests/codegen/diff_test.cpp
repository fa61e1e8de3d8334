// The unified diff of two texts: exact text for the cases whose form is
// fixed (empty sides, missing final line feed, hunk joining), patch(1)
// reading our output back, shortest scripts on random texts, and large files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/diff.h"
#include "support.h"

using vintrel::codegen::UnifiedDiff;
using vintrel::test::ReadFile;
using vintrel::test::TempDir;
using vintrel::test::WriteFile;

namespace {

std::string Diff(std::string_view a, std::string_view b, int context = 3) { return UnifiedDiff(a, b, "a/f", "b/f", context); }

// Numbered lines "1\n" .. "n\n".
std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += std::to_string(i) + "\n";
  return s;
}

// Applies a unified diff as a strict reader would: every hunk's header must
// match the lines it carries, and its context and removed lines must stand
// at the stated place of `before`. Returns the patched text, or "FAILED: ...".
std::string Apply(const std::string& before, const std::string& diff) {
  std::vector<std::string> a;
  for (std::size_t p = 0; p < before.size();) {
    std::size_t e = before.find('\n', p);
    e = e == std::string::npos ? before.size() : e + 1;
    a.push_back(before.substr(p, e - p));
    p = e;
  }
  std::vector<std::string> lines;
  std::istringstream in(diff);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  if (lines.size() < 2 || lines[0] != "--- a/f" || lines[1] != "+++ b/f") return "FAILED: headers";
  std::string out;
  std::size_t at = 0;  // next line of `a` not yet copied
  for (std::size_t i = 2; i < lines.size();) {
    long as, ac = 1, bs, bc = 1;
    if (std::sscanf(lines[i].c_str(), "@@ -%ld,%ld +%ld,%ld @@", &as, &ac, &bs, &bc) != 4) {
      // Counts of one are written without ",1".
      char rest[64];
      if (std::sscanf(lines[i].c_str(), "@@ -%ld,%ld +%ld %63s", &as, &ac, &bs, rest) == 4) bc = 1;
      else if (std::sscanf(lines[i].c_str(), "@@ -%ld +%ld,%ld @@", &as, &bs, &bc) == 3) ac = 1;
      else if (std::sscanf(lines[i].c_str(), "@@ -%ld +%ld @@", &as, &bs) == 2) ac = bc = 1;
      else return "FAILED: header " + lines[i];
    }
    std::size_t first = static_cast<std::size_t>(ac == 0 ? as : as - 1);
    if (first < at || first > a.size()) return "FAILED: place " + lines[i];
    while (at < first) out += a[at++];
    ++i;
    long seenA = 0, seenB = 0;
    while (i < lines.size() && !lines[i].starts_with("@@")) {
      const std::string& l = lines[i++];
      std::string text = l.substr(1) + "\n";
      bool noEol = i < lines.size() && lines[i] == "\\ No newline at end of file";
      if (noEol) text.pop_back(), ++i;
      if (l[0] == ' ' || l[0] == '-') {
        if (at >= a.size() || a[at] != text) return "FAILED: context at line " + std::to_string(at + 1);
        ++at, ++seenA;
      }
      if (l[0] == ' ' || l[0] == '+') out += text, ++seenB;
    }
    if (seenA != ac || seenB != bc) return "FAILED: counts of " + std::to_string(as);
  }
  while (at < a.size()) out += a[at++];
  return out;
}

// Length of a longest common subsequence of the lines (quadratic; small texts only).
std::size_t CommonLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

// Lines of the diff beginning with `op` (hunk lines only).
std::size_t Count(const std::string& diff, char op) {
  std::size_t n = 0;
  std::istringstream in(diff);
  std::string l;
  std::getline(in, l), std::getline(in, l);  // the two file lines
  while (std::getline(in, l)) n += !l.empty() && l[0] == op;
  return n;
}

TEST(UnifiedDiff, ExactText) {
  struct Case {
    const char* name;
    std::string before, after;
    int context;
    std::string want;
  };
  const Case cases[] = {
      {"equal texts", "a\nb\n", "a\nb\n", 3, ""},
      {"both empty", "", "", 3, ""},
      {"from empty", "", "x\ny\n", 3, "--- a/f\n+++ b/f\n@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"to empty", "x\n", "", 3, "--- a/f\n+++ b/f\n@@ -1 +0,0 @@\n-x\n"},
      {"final line feed added", "a\nb", "a\nb\n", 3,
       "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"no final line feed on both sides", "a\nb", "a\nc", 3,
       "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
      {"every line changed", "a\nb\n", "c\nd\ne\n", 3, "--- a/f\n+++ b/f\n@@ -1,2 +1,3 @@\n-a\n-b\n+c\n+d\n+e\n"},
      {"three lines of context", Lines(1, 10), Lines(1, 4) + "five\n" + Lines(6, 10), 3,
       "--- a/f\n+++ b/f\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      {"insertion at the top", Lines(1, 5), "0\n" + Lines(1, 5), 3, "--- a/f\n+++ b/f\n@@ -1,3 +1,4 @@\n+0\n 1\n 2\n 3\n"},
      // Six equal lines between two changes still make one hunk; seven make two.
      {"changes six lines apart join", Lines(1, 20), Lines(1, 2) + "x\n" + Lines(4, 9) + "y\n" + Lines(11, 20), 3,
       "--- a/f\n+++ b/f\n@@ -1,13 +1,13 @@\n 1\n 2\n-3\n+x\n 4\n 5\n 6\n 7\n 8\n 9\n-10\n+y\n 11\n 12\n 13\n"},
      {"changes seven lines apart split", Lines(1, 20), Lines(1, 2) + "x\n" + Lines(4, 10) + "y\n" + Lines(12, 20), 3,
       "--- a/f\n+++ b/f\n@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+x\n 4\n 5\n 6\n@@ -8,7 +8,7 @@\n 8\n 9\n 10\n-11\n+y\n 12\n 13\n 14\n"},
      {"no context", Lines(1, 5), Lines(1, 2) + Lines(4, 5), 0, "--- a/f\n+++ b/f\n@@ -3 +2,0 @@\n-3\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Diff(c.before, c.after, c.context), c.want) << c.name;
}

// patch(1) takes our text, the line-feed markers included, and makes the new file.
TEST(UnifiedDiff, PatchReadsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", "a\nb\n"},
      {"a\nb\n", "a\nc"},
      {"", "new\nfile"},
      {Lines(1, 40), Lines(1, 3) + "x\n" + Lines(5, 30) + Lines(32, 40) + "tail"},
      {"x\ny\nz\n", ""},
  };
  for (const auto& [before, after] : cases) {
    TempDir dir;
    WriteFile(dir.path() / "f", before);
    WriteFile(dir.path() / "f.diff", Diff(before, after));
    std::string cmd = "cd '" + dir.str() + "' && patch -s -p1 f < f.diff";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Diff(before, after);
    EXPECT_EQ(ReadFile(dir.path() / "f"), after) << Diff(before, after);
  }
}

// On random texts over few distinct lines (many equal lines, the hard case
// for a search) the script turns the one text into the other and is a
// shortest one: as many lines removed and added as the common lines allow.
TEST(UnifiedDiff, ShortestScriptOnRandomTexts) {
  std::mt19937 rng(19);
  for (int round = 0; round < 300; ++round) {
    auto text = [&](std::vector<std::string>& lines) {
      int n = static_cast<int>(rng() % 30);
      std::string s;
      for (int i = 0; i < n; ++i) lines.push_back(std::string(1, static_cast<char>('a' + rng() % 4)) + "\n");
      for (auto& l : lines) s += l;
      if (!lines.empty() && rng() % 4 == 0) s.pop_back(), lines.back().pop_back();
      return s;
    };
    std::vector<std::string> la, lb;
    std::string a = text(la), b = text(lb);
    std::string diff = Diff(a, b, static_cast<int>(rng() % 4));
    ASSERT_EQ(Apply(a, diff), b) << a << "----\n" << b << "----\n" << diff;
    std::size_t common = CommonLines(la, lb);
    EXPECT_EQ(Count(diff, '-'), la.size() - common) << diff;
    EXPECT_EQ(Count(diff, '+'), lb.size() - common) << diff;
  }
}

// Large files: a few edits in 200,000 lines, a file rewritten throughout,
// and two long texts of few distinct lines, where the search gives up on
// the shortest script but still gives a correct one.
TEST(UnifiedDiff, LargeFiles) {
  std::string big = Lines(1, 200000);
  std::string edited = big;
  edited.replace(edited.find("\n1000\n") + 1, 5, "one thousand\n");
  edited += "end\n";
  std::string diff = Diff(big, edited);
  EXPECT_EQ(Count(diff, '-'), 1u);
  EXPECT_EQ(Count(diff, '+'), 2u);
  EXPECT_EQ(Apply(big, diff), edited);

  std::string rewritten;
  for (int i = 1; i <= 200000; ++i) rewritten += "line " + std::to_string(i) + "\n";
  diff = Diff(big, rewritten);
  EXPECT_EQ(Count(diff, '-'), 200000u);
  EXPECT_EQ(Count(diff, '+'), 200000u);

  std::mt19937 rng(7);
  std::string a, b;
  for (int i = 0; i < 60000; ++i) a += rng() % 2 ? "x\n" : "y\n";
  for (int i = 0; i < 60000; ++i) b += rng() % 2 ? "x\n" : "y\n";
  diff = Diff(a, b);
  EXPECT_EQ(Apply(a, diff), b);
}

}  // namespace
