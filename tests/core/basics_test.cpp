// Exact bytes of the JSON writer, the paging record's defaults, and UUIDs.
#include <gtest/gtest.h>

#include <regex>

#include "core/json.h"
#include "core/page.h"
#include "core/uuid.h"

using namespace vintrel;

TEST(Json, EscapesAndKeepsKeyOrder) {
  Json j = Json::object();
  j["z"] = "\xE2\x80\xA8";
  j["a"] = "bad\xFF";
  j["m"] = {1, "<x>"};
  EXPECT_EQ(DumpJson(j), "{\"z\":\"\\u2028\",\"a\":\"bad\xEF\xBF\xBD\",\"m\":[1,\"\\u003cx\\u003e\"]}");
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
