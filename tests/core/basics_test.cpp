// Exact bytes of the JSON writer, the paging record's defaults, random bytes, UUIDs, and
// which peers count as this machine for the desktop opener.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <vector>

#include "core/desktop.h"
#include "core/json.h"
#include "core/page.h"
#include "core/random.h"
#include "core/uuid.h"

using namespace vintrel;

TEST(Json, EscapesAndKeepsKeyOrder) {
  Json j = Json::object();
  j["z"] = "\xE2\x80\xA8";
  j["a"] = "bad\xFF";
  j["m"] = {1, "<x>"};
  EXPECT_EQ(DumpJson(j), "{\"z\":\"\\u2028\",\"a\":\"bad\xEF\xBF\xBD\",\"m\":[1,\"\\u003cx\\u003e\"]}");
}

// The writer keeps its text between calls: each answer is whole and only
// its own, large or small, in any order, escaped or not.
TEST(Json, EachWriteStandsAlone) {
  const std::string big(100000, 'b');
  struct Case {
    const char* name;
    Json value;
    std::string want;
  } cases[] = {
      {"small", Json{{"v", "1.2.1"}}, R"({"v":"1.2.1"})"},
      {"large", Json{{"v", big}}, "{\"v\":\"" + big + "\"}"},
      {"large, escaped", Json{{"v", big + "<"}}, "{\"v\":\"" + big + "\\u003c\"}"},
      {"small again", Json::array({1, 2.5, "&"}), R"([1,2.5,"\u0026"])"},
      {"empty", Json::object(), "{}"},
      {"large twice", Json{{"v", big}}, "{\"v\":\"" + big + "\"}"},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases) EXPECT_EQ(DumpJson(c.value), c.want) << c.name;
}

TEST(PageReq, Defaults) {
  PageReq p;
  EXPECT_EQ(p.GetPageIndex(), 0);
  EXPECT_EQ(p.GetPageSize(), 10);
  EXPECT_EQ(p.pageSize, 10);
}

TEST(Uuid, Version4Form) {
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::string a = NewUuidV4(), b = NewUuidV4();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, b);
}

// Draws longer than the kernel block and draws that straddle two blocks are
// filled whole: no stretch of a buffer is left as it was.
TEST(RandomBytes, FillsDrawsAcrossBlocks) {
  for (size_t size : {size_t{200}, size_t{256}, size_t{300}, size_t{1000}}) {
    std::vector<unsigned char> bytes(size, 0);
    RandomBytes(bytes.data(), bytes.size());
    // 16 zero bytes in a row from a random source: about one chance in 2^128.
    for (size_t at = 0; at + 16 <= size; at += 16)
      EXPECT_FALSE(std::all_of(bytes.begin() + at, bytes.begin() + at + 16, [](unsigned char b) { return b == 0; }))
          << "size " << size << ", offset " << at;
    std::vector<unsigned char> again(size, 0);
    RandomBytes(again.data(), again.size());
    EXPECT_NE(bytes, again) << size;
  }
}

TEST(Desktop, OnlyLoopbackPeersAreLocal) {
  struct Case {
    const char* address;
    bool local;
  } cases[] = {
      {"127.0.0.1", true},        {"127.8.9.10", true},  {"::1", true},           {"::ffff:127.0.0.1", true},
      {"192.0.2.2", false},       {"10.0.0.1", false},   {"0.0.0.0", false},      {"::ffff:192.0.2.2", false},
      {"fe80::1", false},         {"::", false},         {"128.0.0.1", false},    {"localhost", false},
      {"", false},                {"127.0.0.1 ", false}, {"::ffff:7f00:1", true}, {"::127.0.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackAddress(c.address), c.local) << c.address;
}
