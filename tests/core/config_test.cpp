// Settings file grammar: one table of inputs and the settings they must yield.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/config.h"

using vintrel::Config;

namespace {

// One input text and the exact map that Mymap must equal after LoadText; an empty want means the
// text must yield no settings at all.
struct Case {
  const char* name;
  std::string text;
  std::map<std::string, std::string> want;  // composite key -> value
};

// Builds the expected keys through Config's own CompositeKey, so the tables below hold whatever
// joined form Config uses internally.
std::string K(const char* section, const char* key) { return Config::CompositeKey(section, key); }

}  // namespace

TEST(ConfigReader, GrammarCases) {
  const Case cases[] = {
      {"plain", "[app]\nport = 8088\nmode = release\n[biz]\nopen_file = 1\n",
       {{K("app", "port"), "8088"}, {K("app", "mode"), "release"}, {K("biz", "open_file"), "1"}}},
      {"crlf line ends", "[app]\r\nport = 8088\r\n", {{K("app", "port"), "8088"}}},
      {"comment after blank is cut", "[app]\nport = 8080 # main port\n", {{K("app", "port"), "8080"}}},
      {"hash after non-blank kept", "[app]\nkey = a#b # c\n", {{K("app", "key"), "a#b"}}},
      {"tab hash cut", "[app]\nkey = v\t#c\n", {{K("app", "key"), "v"}}},
      {"slashes after blank cut", "[app]\nkey = v // note\n", {{K("app", "key"), "v"}}},
      {"url kept", "[vendor]\nbase_url = http://x.y/z\n", {{K("vendor", "base_url"), "http://x.y/z"}}},
      {"empty value ignored", "[app]\nmode =\n", {}},
      {"hash right after the equals sign is kept", "[app]\nmode = # x\n", {{K("app", "mode"), "# x"}}},
      {"empty key ignored", "[app]\n= debug\n", {}},
      {"no equals ignored", "[app]\njust text\n", {}},
      {"keys before any section ignored", "port = 1\n[app]\nmode = m\n", {{K("app", "mode"), "m"}}},
      {"hash line is a comment", "[app]\n# port = 1\n  #mode = x\n", {}},
      {"semicolon is not a comment", "[app]\n;a = 1\n", {{K("app", ";a"), "1"}}},
      {"brackets inside a key line make a section", "[app]\nkey = list[1]\nport = 2\n", {{K("1", "port"), "2"}}},
      {"blank section stops keys", "[app]\n[ ]\nport = 1\n[b]\nx = 2\n", {{K("b", "x"), "2"}}},
      {"empty brackets are not a header", "[app]\n[]=1\n", {{K("app", "[]"), "1"}}},
      {"section twice merges, key twice keeps last",
       "[app]\nport = 1\n[biz]\nx = y\n[app]\nmode = m\nport = 2\n",
       {{K("app", "port"), "2"}, {K("app", "mode"), "m"}, {K("biz", "x"), "y"}}},
      {"sections differ by case", "[App]\nport = 1\n[app]\nport = 2\n", {{K("App", "port"), "1"}, {K("app", "port"), "2"}}},
      {"byte-order mark before header", "\xEF\xBB\xBF[app]\nport = 3\n", {{K("app", "port"), "3"}}},
      {"unicode spaces trimmed", "[app]\n\xE3\x80\x80port\xC2\xA0=\xE2\x80\x83 7 \n", {{K("app", "port"), "7"}}},
      {"last line without line end", "[app]\nport = 9", {{K("app", "port"), "9"}}},
      {"section name trimmed", "[  app  ]\nport = 4\n", {{K("app", "port"), "4"}}},
  };
  // A fresh Config for each case keeps settings from one text out of the next, and comparing the
  // whole map catches extra entries as well as missing ones.
  for (const auto& c : cases) {
    Config cfg;
    cfg.LoadText(c.text);
    EXPECT_EQ(cfg.Mymap, c.want) << c.name;
  }
}

TEST(ConfigReader, LongLineIsReadInPiecesOf4096Bytes) {
  // A 5000-byte line is two pieces: 4096 bytes and 904 bytes. The second piece
  // is a key line of its own when it holds one.
  std::string second = "k = v";
  // 4096 x's fill the first piece, then 904 - 5 = 899 spaces and the 5 bytes of "k = v" make a
  // second piece of exactly 904 bytes, 5000 in all; trimmed, that piece reads as key k.
  std::string text = "[app]\n" + std::string(4096, 'x') + std::string(904 - second.size(), ' ') + second + "\n";
  Config cfg;
  cfg.LoadText(text);
  EXPECT_EQ(cfg.Read("app", "k"), "v");

  // A piece of exactly 4096 bytes ending the buffer: the same key is not seen
  // when it straddles the cut.
  Config cut;
  // The line is 4094 spaces plus "k = v", 4099 bytes, so a cut at 4096 falls inside the setting
  // and neither side alone is a whole key line.
  cut.LoadText("[app]\n" + std::string(4094, ' ') + "k = v\n");
  EXPECT_EQ(cut.Read("app", "k"), "");
}

TEST(ConfigReader, PiecesOfALongLineKeepWhatTheLineIs) {
  struct Case {
    const char* name;
    std::string text;
    std::map<std::string, std::string> want;
    std::vector<std::string> warnings;
  };
  // "# " plus 4094 c's is exactly 4096 bytes, so this text begins the second piece of the comment
  // line.
  const std::string tail = "listen = 0.0.0.0";
  const std::string longValue(5000, 'v');
  const std::vector<Case> cases = {
      {"a comment's tail stays comment", "[app]\n# " + std::string(4094, 'c') + tail + "\nport = 1\n",
       {{Config::CompositeKey("app", "port"), "1"}}, {}},
      {"a cut setting is kept as read and reported with its line",
       "[app]\nport = 1\nname = " + longValue + "\n",
       {{Config::CompositeKey("app", "port"), "1"}, {Config::CompositeKey("app", "name"), longValue.substr(0, 4089)}},
       {"3: the line is longer than 4096 bytes: setting \"name\" of [app] is cut there"}},
      {"line numbers count whole lines, not pieces",
       "[app]\n# " + std::string(9000, 'c') + "\nk = " + longValue + "\n",
       {{Config::CompositeKey("app", "k"), longValue.substr(0, 4092)}},
       {"3: the line is longer than 4096 bytes: setting \"k\" of [app] is cut there"}},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.LoadText(c.text);
    EXPECT_EQ(cfg.Mymap, c.want) << c.name;
    EXPECT_EQ(cfg.Warnings(), c.warnings) << c.name;
  }
}

// The 5000-digit port value sits on the file's second line, so the single warning must start with
// the path followed by ":2: ".
TEST(ConfigReader, FileWarningsNameTheFile) {
  auto path = std::filesystem::temp_directory_path() / ("cfglong" + std::to_string(::getpid()) + ".ini");
  std::ofstream(path) << "[app]\nport = " << std::string(5000, '1') << "\n";
  Config cfg;
  cfg.InitConfig(path.string());
  ASSERT_EQ(cfg.Warnings().size(), 1u);
  EXPECT_TRUE(cfg.Warnings()[0].starts_with(path.string() + ":2: ")) << cfg.Warnings()[0];
  std::filesystem::remove(path);
}

// Read on a Config that never loaded anything returns an empty string rather than throwing.
TEST(ConfigReader, ReadOnUnloadedConfigFindsNothing) {
  Config cfg;
  EXPECT_EQ(cfg.Read("app", "port"), "");
}

// A missing file and a directory must both raise std::runtime_error; the same Config object is
// reused for both calls.
TEST(ConfigReader, FileErrors) {
  Config cfg;
  EXPECT_THROW(cfg.InitConfig("/nonexistent/config.ini"), std::runtime_error);
  // The process id in the name keeps test processes that run at the same time from sharing one
  // directory.
  auto dir = std::filesystem::temp_directory_path() / ("cfgdir" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_THROW(cfg.InitConfig(dir.string()), std::runtime_error);
  std::filesystem::remove_all(dir);
}

TEST(ConfigReader, ReadsFile) {
  auto path = std::filesystem::temp_directory_path() / ("cfg" + std::to_string(::getpid()) + ".ini");
  std::ofstream(path) << "[app]\nport = 8088\n";
  Config cfg;
  cfg.InitConfig(path.string());
  EXPECT_EQ(cfg.Read("app", "port"), "8088");
  std::filesystem::remove(path);
}
