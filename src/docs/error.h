// The error type of the document exports.
//
// The exports throw `DocError` when they stop before a document is in place:
// a request they refuse, a template the program cannot use, or a step of the
// export that failed (reading the store, rendering the Word body, a file
// operation). It carries the message the user sees and which of the three it
// is, because the answers differ; the endpoint turns it into that answer.
// Failures after rendering come back in DocResult::error instead.
#pragma once

#include "core/kinded_error.h"

namespace vintrel::docs {

enum class DocErrorKind {
  Refused,   // the request itself cannot be served (no profile id, no tables, a bad name)
  Template,  // an embedded template that is missing or cannot be parsed
  Failed,    // a step of the export failed
};

using DocError = KindedError<DocErrorKind>;

}  // namespace vintrel::docs
