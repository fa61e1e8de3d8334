// What the client sees of an API call: the answer envelope, the ways a
// handler answers, and the stops that end a request with an error answer.
//
// Every API answer is a JSON object; success and failure are told apart by
// `code` (200 success, 1 a stopped request, 500 the `Err` and `Fail`
// answers), never by the HTTP status.
//
// Error model: the layers below the handlers (store, target, template
// engine, files, and the services of meta, codegen and docs) throw errors of
// their own and know nothing of answers.
// A handler checks its input with Require and turns a layer's error into a
// stop (directly, or through the Or... helpers or a mapping function of its
// subsystem); the CustomError middleware catches the stop and writes the
// answer. Nothing else catches a Stop.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

#include "core/json.h"
#include "http/context.h"

namespace vintrel::http {

// The answer envelope.
struct Response {
  int64_t code = 0;
  Json data = nullptr;
  std::string msg;
  std::string requestId;

  // Code 200; "Success!" when no message was set.
  Response& ReturnOK();

  // Keys in the order code, data, msg, requestId.
  Json ToJson() const;
  // DumpJson(ToJson()), written without building the object.
  std::string Dump() const;
};

// ---- answers (HTTP status 200, "application/json; charset=utf-8") ----------

// Writes a ready envelope and ends the chain.
void ReplyEnvelope(Context& c, const Response& r);
// Writes the map form {"code":..,"data":..,"msg":..} (keys in that order, no
// requestId). Does not end the chain.
void ReplyMap(Context& c, int64_t code, const Json& data, std::string_view msg);

// Success envelope with `data`; the message is `msg`, or "Success!" when
// empty. Ends the chain.
void OK(Context& c, Json data, std::string_view msg);
// Envelope with code 500, the message and the request's id. Ends the chain.
void Err(Context& c, std::string_view msg);
// Map form {"code":200,"data":data,"msg":"成功"}. Does not end the chain.
void SuccessData(Context& c, Json data);
// The text SuccessData writes for `data`, for an answer that never changes
// and is made once.
std::string SuccessDataText(const Json& data);
// Map form {"code":500,"data":null,"msg":msg}. Does not end the chain.
void Fail(Context& c, std::string_view msg);

// The request's id for the `Err` answer: made once per request, then reused.
std::string GenerateMsgIDFromContext(Context& c);

// ---- stops -------------------------------------------------------------------

// The payload a stopped request carries to CustomError.
class Stop : public std::exception {
 public:
  enum class Kind {
    Text,      // a text payload: JSON text is sent unchanged, other text becomes msg
    Envelope,  // a ready answer record
    Value,     // any other value: answered as "未知错误！" with the value as data
  };

  static Stop WithText(std::string text);
  static Stop WithEnvelope(Response r);
  static Stop WithValue(Json v);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  const Response& envelope() const { return envelope_; }
  const Json& value() const { return value_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  Kind kind_ = Kind::Text;
  std::string text_;
  Response envelope_;
  Json value_;
};

// A failed input check: stops the request with
// {"code":1,"data":null,"msg":msg,"requestId":""}, echoed on standard output.
[[noreturn]] void StopWithMessage(std::string_view msg);

// Returns when `ok` holds; otherwise StopWithMessage(msg).
inline void Require(bool ok, std::string_view msg) {
  if (!ok) StopWithMessage(msg);
}

// A failed operation: stops the request with code 1 and the error text as
// message. Writes one diagnostic line (time, caller, error) to standard
// error first.
[[noreturn]] void StopWithError(std::string_view error,
                                std::source_location where = std::source_location::current());

// The tag of a failed operation that has no error number of its own, the
// tag nearly every tagged stop carries: its message reads
// "CustomError#-1#<message>". (A request body that cannot be read is tagged
// 500 instead.)
inline constexpr int64_t kFailedTag = -1;

// A failed operation answered with a tagged message: code 1 and the message
// "CustomError#<tag>#<shown>", where an empty `shown` is replaced by the
// error text. Writes the same diagnostic line as StopWithError.
[[noreturn]] void StopTagged(std::string_view error, int64_t tag, std::string_view shown = {},
                             std::source_location where = std::source_location::current());

// Runs `f`; an exception other than a Stop becomes StopWithError with its text.
template <class F>
decltype(auto) OrStopWithError(F&& f, std::source_location where = std::source_location::current()) {
  try {
    return f();
  } catch (const Stop&) {
    throw;
  } catch (const std::exception& e) {
    StopWithError(e.what(), where);
  }
}

// Runs `f`; an exception other than a Stop becomes StopTagged with its text.
template <class F>
decltype(auto) OrStopTagged(F&& f, int64_t tag, std::string_view shown = {},
                            std::source_location where = std::source_location::current()) {
  try {
    return f();
  } catch (const Stop&) {
    throw;
  } catch (const std::exception& e) {
    StopTagged(e.what(), tag, shown, where);
  }
}

}  // namespace vintrel::http
