// An error that says which of a few kinds it is and where it was thrown.
//
// For services whose refusals are answered differently by kind: the service
// names its kinds and throws, the handler picks the answer by kind() and
// passes where() on to the diagnostic line, so the line names the place that
// gave up rather than the handler. For example:
//
//   enum class CodegenErrorKind { Template, Destination };
//   using CodegenError = KindedError<CodegenErrorKind>;
//   throw CodegenError(CodegenError::Kind::Destination, "invalid file path: " + path);
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace vintrel {

template <class KindEnum>
class KindedError : public std::runtime_error {
 public:
  using Kind = KindEnum;

  KindedError(Kind kind, const std::string& message, std::source_location where = std::source_location::current())
      : std::runtime_error(message), kind_(kind), where_(where) {}

  Kind kind() const { return kind_; }
  const std::source_location& where() const { return where_; }

 private:
  Kind kind_;
  std::source_location where_;
};

}  // namespace vintrel
