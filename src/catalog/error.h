// The one error type of the target-database layer.
//
// Every failed operation on a target server throws `CatalogError` with the
// client library's error number (the server's errno for statements the
// server rejected, a client code such as 2002 or 2013 for connection
// failures, 0 for errors raised by this layer itself) and the error text as
// the client library or server worded it. Texts never contain passwords.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vintrel::catalog {

// Prefix of every "cannot connect" message, whatever the kind.
inline constexpr std::string_view kConnectFailed = "连接数据库失败";

class CatalogError : public std::runtime_error {
 public:
  CatalogError(unsigned code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // Errors of this layer itself (bad arguments, unexpected answers).
  explicit CatalogError(const std::string& message) : CatalogError(0, message) {}

  unsigned code() const { return code_; }

 private:
  unsigned code_;
};

}  // namespace vintrel::catalog
