// Exact bytes of the answer envelope, its map form, the stops and UUIDs.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "core/envelope.h"
#include "core/stop.h"
#include "core/uuid.h"

using namespace vintrel;

TEST(Envelope, Bytes) {
  Response ok;
  ok.msg = "修改成功";
  EXPECT_EQ(ok.ReturnOK().Dump(), R"({"code":200,"data":null,"msg":"修改成功","requestId":""})");
  Response plain;
  EXPECT_EQ(plain.ReturnOK().Dump(), R"({"code":200,"data":null,"msg":"Success!","requestId":""})");
  Response fail;
  fail.Fail("a<b>&c");
  EXPECT_EQ(fail.Dump(), R"({"code":1,"data":null,"msg":"a\u003cb\u003e\u0026c","requestId":""})");
  EXPECT_EQ(DumpMapForm(200, Json{{"version", "1.2.1"}}, "成功"),
            R"({"code":200,"data":{"version":"1.2.1"},"msg":"成功"})");
  EXPECT_EQ(DumpMapForm(500, nullptr, "查无此号！"), R"({"code":500,"data":null,"msg":"查无此号！"})");
}

TEST(Envelope, JsonEscapesAndKeepsKeyOrder) {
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

// Assert1 throws when its condition is true; the Text stop carries the finished envelope bytes.
TEST(Stops, Payloads) {
  try {
    Assert1(true, "dbId 不能为空！");
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.kind(), Stop::Kind::Text);
    EXPECT_EQ(s.text(), R"({"code":1,"data":null,"msg":"dbId 不能为空！","requestId":""})");
  }
  EXPECT_NO_THROW(Assert1(false, "x"));

  try {
    // HasError's text is "CustomError#code#message": the code defaults to 200, and a non-empty
    // second argument replaces the first as the message.
    HasError("boom", "", 500);
  } catch (const Stop& s) {
    EXPECT_EQ(s.text(), "CustomError#500#boom");
  }
  try {
    HasError("boom", "");
  } catch (const Stop& s) {
    EXPECT_EQ(s.text(), "CustomError#200#boom");
  }
  try {
    HasError("boom", "抱歉未找到相关信息", -1);
  } catch (const Stop& s) {
    EXPECT_EQ(s.text(), "CustomError#-1#抱歉未找到相关信息");
  }
  try {
    HasError1("record not found");
  } catch (const Stop& s) {
    EXPECT_EQ(s.kind(), Stop::Kind::Envelope);
    EXPECT_EQ(s.envelope().Dump(), R"({"code":1,"data":null,"msg":"record not found","requestId":""})");
  }
  try {
    // An exception thrown by the callable becomes an Envelope stop whose msg is the exception's
    // what() text.
    OrHasError1([]() -> int { throw std::runtime_error("no such column: x"); });
  } catch (const Stop& s) {
    EXPECT_EQ(s.envelope().msg, "no such column: x");
  }
}

TEST(Uuid, Version4Form) {
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::string a = NewUuidV4(), b = NewUuidV4();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, b);
}
