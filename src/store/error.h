// The one error type of the store.
//
// Every failed store operation throws `StoreError` carrying SQLite's result
// code and message unchanged, so callers can pass the text on to the client.
// A lookup by key that finds no row throws it with the text "record not
// found"; operations whose callers only want to know whether a row exists
// return std::optional instead.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vintrel::store {

inline constexpr std::string_view kRecordNotFound = "record not found";
// Messages of opening the store, meant for standard error at start-up.
inline constexpr std::string_view kNoStorePath = "数据库连接未设置！";
inline constexpr std::string_view kOpenFailed = "连接数据库失败";

class StoreError : public std::runtime_error {
 public:
  // `code` is SQLite's (extended) result code; -1 marks errors raised by the
  // store itself that carry no SQLite code, such as "record not found".
  StoreError(int code, const std::string& message, std::string detail = {})
      : std::runtime_error(message), code_(code), detail_(std::move(detail)) {}

  static StoreError NotFound() { return StoreError(-1, std::string(kRecordNotFound)); }

  int code() const { return code_; }
  // SQLite's own text where the message is one of the store's fixed texts
  // (for example why "连接数据库失败" happened); empty otherwise.
  const std::string& detail() const { return detail_; }
  bool IsNotFound() const { return code_ == -1 && what() == kRecordNotFound; }

 private:
  int code_;
  std::string detail_;
};

}  // namespace vintrel::store
