// The error type of code generation.
//
// The service throws `CodegenError` when it refuses to go on: a template
// that cannot be read or parsed, or a destination outside the output root.
// It carries the message the user sees and which of the two it is, because
// the answers differ (a template error is answered with the tag -1); the
// endpoints turn it into that answer. Execution and write failures of single
// templates are no error of this kind: they come back in the results.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace vintrel::codegen {

class CodegenError : public std::runtime_error {
 public:
  enum class Kind {
    Template,     // a template that cannot be read or parsed
    Destination,  // a destination outside the output root
  };

  CodegenError(Kind kind, const std::string& message, std::source_location where = std::source_location::current())
      : std::runtime_error(message), kind_(kind), where_(where) {}

  Kind kind() const { return kind_; }
  // Where the service gave up, for the diagnostic line of the answer.
  const std::source_location& where() const { return where_; }

 private:
  Kind kind_;
  std::source_location where_;
};

}  // namespace vintrel::codegen
