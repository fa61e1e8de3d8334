// The small rules of the document exports, in-process: the local address
// choice, XML-safe text, the file-name rule and names, whole-file replacing.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "doc_fixture.h"
#include "docs/docs.h"
#include "docs/local_ip.h"
#include "docs/render.h"
#include "support.h"

namespace vintrel::docs {
namespace {

namespace fs = std::filesystem;
using fixture::ListDir;

// Builds an IPv4 entry from its four bytes. The mask flag defaults to true, so only the "without
// mask" case passes false to show such an address being skipped.
InterfaceAddress V4(unsigned index, bool up, std::array<std::uint8_t, 4> ip, bool mask = true) {
  InterfaceAddress a;
  a.interfaceIndex = index;
  a.up = up;
  a.hasMask = mask;
  a.family = AF_INET;
  std::copy(ip.begin(), ip.end(), a.bytes.begin());
  return a;
}

// Builds an IPv6 entry. hasMask is always true here, so mask skipping is tested only with IPv4.
InterfaceAddress V6(unsigned index, bool up, std::array<std::uint8_t, 16> ip) {
  InterfaceAddress a;
  a.interfaceIndex = index;
  a.up = up;
  a.hasMask = true;
  a.family = AF_INET6;
  a.bytes = ip;
  return a;
}

// Fixed 16-byte addresses for the cases below; the case names say which kind each one plays:
// loopback, global, IPv4-mapped, or mapped loopback.
constexpr std::array<std::uint8_t, 16> kV6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr std::array<std::uint8_t, 16> kV6Global{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
constexpr std::array<std::uint8_t, 16> kV6Mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 1, 2, 3};
constexpr std::array<std::uint8_t, 16> kV6MappedLoop{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};

TEST(PickLocalIp, ChoosesFirstUpNonLoopbackIpv4Form) {
  struct Case {
    const char* name;
    std::vector<InterfaceAddress> in;
    const char* want;
  };
  const Case cases[] = {
      {"nothing listed", {}, "127.0.0.1"},
      {"loopback only", {V4(1, true, {127, 0, 0, 1}), V6(1, true, kV6Loopback)}, "127.0.0.1"},
      {"only non-loopback address is IPv6", {V4(1, true, {127, 0, 0, 1}), V6(2, true, kV6Global)}, "127.0.0.1"},
      {"plain IPv4", {V4(1, true, {127, 0, 0, 1}), V4(2, true, {192, 168, 1, 20})}, "192.168.1.20"},
      {"whole 127/8 is loopback", {V4(2, true, {127, 1, 2, 3}), V4(3, true, {10, 0, 0, 9})}, "10.0.0.9"},
      {"interface that is down is skipped", {V4(2, false, {192, 168, 1, 20}), V4(3, true, {10, 0, 0, 9})}, "10.0.0.9"},
      {"address without mask is skipped", {V4(2, true, {192, 168, 1, 20}, false), V4(3, true, {10, 0, 0, 9})},
       "10.0.0.9"},
      {"IPv6 address mapping IPv4", {V6(2, true, kV6Global), V6(2, true, kV6Mapped)}, "10.1.2.3"},
      {"mapped loopback is loopback", {V6(2, true, kV6MappedLoop)}, "127.0.0.1"},
      {"interfaces in index order, not list order",
       {V4(5, true, {172, 16, 0, 5}), V6(2, true, kV6Global), V4(3, true, {10, 0, 0, 3})}, "10.0.0.3"},
      {"addresses of one interface in listed order",
       {V4(2, true, {192, 168, 7, 1}), V4(2, true, {192, 168, 7, 2})}, "192.168.7.1"},
  };
  // The case name is streamed into the failure message, so a failing row can be identified without
  // a debugger.
  for (const auto& c : cases) EXPECT_EQ(PickLocalIp(c.in), c.want) << c.name;
}

// The result depends on this host's interfaces, so only the dotted IPv4 shape is checked, not a
// particular address.
TEST(PickLocalIp, ThisMachineAnswersDottedIpv4) {
  std::string ip = GetLocalIp();
  EXPECT_TRUE(std::regex_match(ip, std::regex(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})"))) << ip;
}

TEST(SanitizeXmlText, ReplacesWhatXmlForbidsOnly) {
  // r is the UTF-8 encoding of U+FFFD, the replacement character.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, want;
  };
  // Each offending byte gets its own replacement, not each bad sequence. The cut-off 2-byte
  // sequence yields two replacements, and the 4-byte sequence beyond U+10FFFF yields four. Tab,
  // LF, CR and DEL pass through unchanged. Strings holding a NUL are built with an explicit length
  // so they are not cut at the NUL.
  const Case cases[] = {
      {"plain ascii <w:t>&amp;</w:t>", "plain ascii <w:t>&amp;</w:t>"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"中文 表名 😀", "中文 表名 😀"},
      {std::string("a\x01" "b\x1f" "c\x7f", 6), "a" + r + "b" + r + "c\x7f"},
      {std::string("nul\0end", 7), "nul" + r + "end"},
      {"\xff\xfe", r + r},                        // bytes that never start UTF-8
      {"cut \xE4\xB8", "cut " + r + r},           // a sequence cut off at the end
      {"\xC0\xAF", r + r},                        // overlong "/"
      {"\xED\xA0\x80", r + r + r},                // UTF-16 surrogate
      {"\xEF\xBF\xBE|\xEF\xBF\xBF", r + r + r + "|" + r + r + r},  // U+FFFE, U+FFFF
      {"\xF4\x90\x80\x80", r + r + r + r},        // beyond U+10FFFF
      {"\xC2\x85", "\xC2\x85"},                   // C1 controls are allowed in XML 1.0
  };
  // The input is copied because SanitizeXmlText rewrites its argument in place.
  for (const auto& c : cases) {
    std::string s = c.in;
    SanitizeXmlText(s);
    EXPECT_EQ(s, c.want) << c.in;
  }
}

// HTML and Markdown names start with the database name; the Word name starts with the fixed title
// instead.
TEST(DocumentNames, DateAndDatabaseName) {
  EXPECT_EQ(HtmlFileName("shop", "2024-03-09"), "shop_数据库文档_2024-03-09.html");
  EXPECT_EQ(MarkdownFileName("shop", "2024-03-09"), "shop_数据库文档_2024-03-09.md");
  EXPECT_EQ(DocxFileName("shop", "2024-03-09"), "数据库设计文档_shop_2024-03-09.docx");

  // The expected day is computed independently, from local time in the same "%Y-%m-%d" form, and
  // compared with GetCurrentDayStr.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char want[16];
  std::strftime(want, sizeof want, "%Y-%m-%d", &local);
  std::string day = GetCurrentDayStr();
  EXPECT_TRUE(std::regex_match(day, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << day;
  EXPECT_EQ(day, want);  // a run across midnight may see the next day here
}

// Both slash kinds and an embedded NUL make a name unsafe. The empty name and ".." are accepted.
TEST(DocumentNames, PlainFileNamePartRule) {
  struct Case {
    std::string name;
    bool plain;
  };
  const Case cases[] = {
      {"shop", true},          {"商城_db-1.v2", true}, {"", true},
      {"..", true},            // the name only ever stands inside a longer file name
      {"../etc", false},       {"a/b", false},         {"/abs", false},
      {"a\\b", false},         {"..\\..\\x", false},   {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainFileNamePart(c.name), c.plain) << c.name;
}

// The old 10000-byte content is far longer than "new", so any leftover tail would show that the
// file was not truncated. Listing the directory proves the temporary file is gone.
TEST(WriteReplacing, ReplacesWholeFileAndLeavesNoTemporary) {
  vintrel::test::TempDir dir;
  vintrel::test::WriteFile(dir.path() / "doc.html", std::string(10000, 'x'));
  WriteReplacing("new", dir.str(), "doc.html");
  EXPECT_EQ(vintrel::test::ReadFile(dir.path() / "doc.html"), "new");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"doc.html"});
}

TEST(WriteReplacing, FailureKeepsWhatWasThere) {
  vintrel::test::TempDir dir;
  // A directory in the way of the name: the rename fails. A missing
  // directory: nothing is created.
  fs::create_directories(dir.path() / "doc.html" / "inside");
  // Each message starts with the failed operation and the path of a hidden ".doc-" temporary in
  // the target directory.
  const struct {
    std::string name, dir, wantStart;
  } cases[] = {
      {"rename over a directory", dir.str(), "rename " + dir.str() + "/.doc-"},
      {"missing directory", (dir.path() / "missing").string(), "open " + (dir.path() / "missing").string() + "/.doc-"},
  };
  for (const auto& c : cases) {
    try {
      WriteReplacing("new", c.dir, "doc.html");
      ADD_FAILURE() << c.name << ": no DocError";
    } catch (const DocError& e) {
      EXPECT_EQ(e.kind(), DocError::Kind::Output) << c.name;
      EXPECT_TRUE(std::string(e.what()).starts_with(c.wantStart)) << c.name << ": " << e.what();
    }
  }
  // After both failures, the directory in the way is intact, no temporary remains, and the missing
  // directory was not created.
  EXPECT_TRUE(fs::is_directory(dir.path() / "doc.html" / "inside"));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"doc.html"});
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace vintrel::docs

namespace vintrel::docs {
namespace {

// The package is committed as built; a part edited without rebuilding it
// would silently not reach the documents.
TEST(WordPackage, CommittedPackageMatchesItsPartsAndIsCarried) {
  vintrel::test::TempDir dir;
  // The template folder is found two levels above DOCS_TEST_DIR.
  fs::path tpl = fs::path(DOCS_TEST_DIR) / ".." / ".." / "tpl";
  fs::path rebuilt = dir.path() / "db.docx";
  // The package is rebuilt into a scratch directory so the committed copy is left untouched.
  auto build = fixture::Run({"/usr/bin/python3", (tpl / "docx" / "build_docx.py").string(), "-o", rebuilt.string()});
  ASSERT_EQ(build.status, 0) << build.err;
  // Exit status 0 only when both zips list the same members in the same order with byte-identical
  // contents.
  auto same = fixture::Run({"/usr/bin/python3", "-c",
                            "import sys, zipfile\n"
                            "a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])\n"
                            "same = a.namelist() == b.namelist() and all(a.read(n) == b.read(n) for n in a.namelist())\n"
                            "sys.exit(0 if same else 1)\n",
                            (tpl / "docx" / "db.docx").string(), rebuilt.string()});
  EXPECT_EQ(same.status, 0) << "tpl/docx/db.docx is stale: run tpl/docx/build_docx.py";
  // Each embedded file must equal the file on disk. The path is taken relative to "tpl", so every
  // path constant is expected to start with that folder.
  for (std::string_view path : {kWordPackagePath, kWordBodyTemplatePath, kHtmlTemplatePath, kMarkdownTemplatePath})
    EXPECT_EQ(EmbeddedDocFile(path), vintrel::test::ReadFile(tpl / fs::path(path).lexically_relative("tpl")))
        << path;
}

}  // namespace
}  // namespace vintrel::docs
