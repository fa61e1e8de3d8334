// The error type of the document exports.
//
// The exports throw `DocError` for every failure. It carries the message the
// user sees and which kind of failure it is, because the answers differ;
// the endpoint turns it into that answer, the command line into its line.
#pragma once

#include "core/kinded_error.h"

namespace vintrel::docs {

enum class DocErrorKind {
  Refused,   // the request itself cannot be served (no profile id, no tables, a bad name)
  Template,  // an embedded template that is missing or cannot be parsed
  Failed,    // a step of the export failed (reading the store; the Word package's parts and body)
  // The document itself could not be produced: the page's rendering or its
  // diagrams failed, or the finished document could not be written (or
  // packed and moved) under its name. Nothing stands under the name then.
  // The message does not name the format; a caller exporting several names it.
  Output,
};

using DocError = KindedError<DocErrorKind>;

}  // namespace vintrel::docs
