// The error type of the document exports.
//
// The exports throw `DocError` when they stop before a document is in place:
// a request they refuse, a template the program cannot use, or a step of the
// export that failed (reading the store, rendering the Word body, a file
// operation). It carries the message the user sees and which of the three it
// is, because the answers differ; the endpoint turns it into that answer.
// Failures after rendering come back in DocResult::error instead.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace vintrel::docs {

class DocError : public std::runtime_error {
 public:
  enum class Kind {
    Refused,   // the request itself cannot be served (no profile id, no tables, a bad name)
    Template,  // an embedded template that is missing or cannot be parsed
    Failed,    // a step of the export failed
  };

  DocError(Kind kind, const std::string& message, std::source_location where = std::source_location::current())
      : std::runtime_error(message), kind_(kind), where_(where) {}

  Kind kind() const { return kind_; }
  // Where the export gave up, for the diagnostic line of the answer.
  const std::source_location& where() const { return where_; }

 private:
  Kind kind_;
  std::source_location where_;
};

}  // namespace vintrel::docs
