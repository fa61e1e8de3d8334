// Exact bytes of the answer envelope and the payloads of the stops.
#include "http/answer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace vintrel;
using namespace vintrel::http;

TEST(Envelope, Bytes) {
  Response ok;
  ok.msg = "修改成功";
  EXPECT_EQ(ok.ReturnOK().Dump(), R"({"code":200,"data":null,"msg":"修改成功","requestId":""})");
  Response plain;
  EXPECT_EQ(plain.ReturnOK().Dump(), R"({"code":200,"data":null,"msg":"Success!","requestId":""})");
  Response fail;
  fail.code = 1;
  fail.msg = "a<b>&c";
  EXPECT_EQ(fail.Dump(), R"({"code":1,"data":null,"msg":"a\u003cb\u003e\u0026c","requestId":""})");
}

// The envelopes are written as text: byte for byte what the JSON writer
// makes of the same object, whatever the message and data hold.
TEST(Envelope, TextAsTheJsonWriterWritesIt) {
  // The messages cover JSON escapes, control bytes, U+2028/U+2029, invalid UTF-8 and DEL. The
  // embedded NUL needs the length-11 constructor, because a plain literal would end the string at
  // the NUL.
  const std::string messages[] = {"",
                                  "Success!",
                                  "成功",
                                  "quote \" backslash \\ slash /",
                                  "a<b>&c",
                                  "line\nbreak\ttab\x01",
                                  "sep\xE2\x80\xA8ara\xE2\x80\xA9tors",
                                  "bad \xFF utf-8 \xC3",
                                  std::string("nul\0inside", 11),
                                  "del \x7F"};
  // Data runs from null and an empty object to nested mixed arrays and a non-ASCII string holding
  // a line separator.
  const Json datas[] = {nullptr, Json::object(), Json{{"version", "1.2.1"}},
                        Json{{"list", {1, "<x>", nullptr}}, {"n", -7}}, Json("\xE2\x82\xAC & \xE2\x80\xA8")};
  for (const auto& msg : messages) {
    for (const auto& data : datas) {
      Response r;
      // The code is negative so that its sign is checked, and requestId reuses the message so that
      // it goes through the same escaping.
      r.code = -12;
      r.msg = msg;
      r.data = data;
      r.requestId = msg;
      EXPECT_EQ(r.Dump(), DumpJson(r.ToJson())) << msg;

      Request req;
      Reply reply;
      Context c(req, reply);
      // Fail's body holds only code 500, data and msg, with no requestId key, so it is compared
      // with a three-key map.
      Fail(c, msg);
      Json map = Json::object();
      map["code"] = 500;
      map["data"] = nullptr;
      map["msg"] = msg;
      EXPECT_EQ(reply.body, DumpJson(map)) << msg;
    }
  }
  Request req;
  Reply reply;
  Context c(req, reply);
  SuccessData(c, Json{{"version", "1.2.1"}});
  // SuccessData uses the message "成功" and, like Fail, writes no requestId.
  EXPECT_EQ(reply.body, R"({"code":200,"data":{"version":"1.2.1"},"msg":"成功"})");
}

// The stop `f` throws.
template <class F>
Stop Caught(F&& f) {
  // Runs `f` and returns the Stop it throws. If nothing is thrown, ADD_FAILURE records the failure
  // without aborting, and an empty text stop lets the caller's own checks fail as well.
  try {
    f();
  } catch (const Stop& s) {
    return s;
  }
  ADD_FAILURE() << "no stop";
  return Stop::WithText("");
}

TEST(Stops, Payloads) {
  // Require(false, …) throws a Text stop whose text is the code-1 envelope.
  Stop check = Caught([] { Require(false, "dbId 不能为空！"); });
  EXPECT_EQ(check.kind(), Stop::Kind::Text);
  EXPECT_EQ(check.text(), R"({"code":1,"data":null,"msg":"dbId 不能为空！","requestId":""})");
  EXPECT_NO_THROW(Require(true, "x"));

  // Tagged stops are plain text "CustomError#<code>#<message>". A shown message replaces the first
  // one, and OrStopTagged uses the caught exception's what() as the message.
  struct Case {
    const char* name;
    std::function<void()> stop;
    std::string text;
  } tagged[] = {
      {"tag 500", [] { StopTagged("boom", 500); }, "CustomError#500#boom"},
      {"shown instead", [] { StopTagged("boom", -1, "抱歉未找到相关信息"); }, "CustomError#-1#抱歉未找到相关信息"},
      {"wrapped", [] { OrStopTagged([]() -> int { throw std::runtime_error("no such column: x"); }, -1); },
       "CustomError#-1#no such column: x"},
  };
  for (const auto& c : tagged) {
    Stop s = Caught(c.stop);
    EXPECT_EQ(s.kind(), Stop::Kind::Text) << c.name;
    EXPECT_EQ(s.text(), c.text) << c.name;
  }

  Stop error = Caught([] { StopWithError("record not found"); });
  // StopWithError carries a Response envelope, not text, so callers read it through envelope().
  EXPECT_EQ(error.kind(), Stop::Kind::Envelope);
  EXPECT_EQ(error.envelope().Dump(), R"({"code":1,"data":null,"msg":"record not found","requestId":""})");
  Stop wrapped = Caught([] { OrStopWithError([]() -> int { throw std::runtime_error("no such column: x"); }); });
  EXPECT_EQ(wrapped.envelope().msg, "no such column: x");
  // A stop passes the wrappers unchanged.
  Stop inner = Caught([] { OrStopTagged([] { StopWithMessage("inner"); }, -1); });
  EXPECT_EQ(inner.text(), R"({"code":1,"data":null,"msg":"inner","requestId":""})");
}
