// Stopping a request with a message.
//
// Handler and service code stops the current request by throwing `Stop`; the
// recovery middleware of the HTTP frame catches it and writes the answer. The
// helpers below are the only ways code is expected to raise it:
//  - Assert1: a failed input check, answered as {"code":1,...,"msg":msg};
//  - HasError1: an operation failed, answered with code 1 and the error text;
//  - HasError: an operation failed, answered with code 1 and the text
//    "CustomError#<code>#<msg or error text>".
// Nothing but the recovery middleware catches `Stop`.
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

#include "core/envelope.h"
#include "core/json.h"

namespace vintrel {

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

// Stops the request with {"code":1,"data":null,"msg":msg,"requestId":""}
// when `failed` holds; returns normally otherwise.
void Assert1(bool failed, std::string_view msg);

// Stops the request with code 1 and the error text as message. Writes one
// diagnostic line (time, caller, error) to standard error first.
[[noreturn]] void HasError1(std::string_view errorText,
                            std::source_location where = std::source_location::current());

// Stops the request with code 1 and the message "CustomError#" + code + "#" +
// msg, where an empty msg is replaced by the error text. Writes the same
// diagnostic line as HasError1.
[[noreturn]] void HasError(std::string_view errorText, std::string_view msg, int64_t code = 200,
                           std::source_location where = std::source_location::current());

// Runs `f`; an exception other than a Stop is turned into HasError1 with its text.
template <class F>
decltype(auto) OrHasError1(F&& f, std::source_location where = std::source_location::current()) {
  try {
    return f();
  } catch (const Stop&) {
    throw;
  } catch (const std::exception& e) {
    HasError1(e.what(), where);
  }
}

// Runs `f`; an exception other than a Stop is turned into HasError with its text.
template <class F>
decltype(auto) OrHasError(F&& f, std::string_view msg, int64_t code,
                          std::source_location where = std::source_location::current()) {
  try {
    return f();
  } catch (const Stop&) {
    throw;
  } catch (const std::exception& e) {
    HasError(e.what(), msg, code, where);
  }
}

}  // namespace vintrel
