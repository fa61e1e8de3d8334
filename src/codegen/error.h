// The error type of code generation.
//
// The service throws `CodegenError` when it refuses to go on: a template
// that cannot be read or parsed, a destination outside the output root, or
// an archive that cannot be built.
// It carries the message the user sees and which of the two it is, because
// the answers differ (a template error is answered with the tag -1); the
// endpoints turn it into that answer. Execution and write failures of single
// templates are no error of this kind: they come back in the results.
#pragma once

#include "core/kinded_error.h"

namespace vintrel::codegen {

enum class CodegenErrorKind {
  Template,     // a template that cannot be read or parsed
  Destination,  // a destination outside the output root
  Archive,      // an archive of generated files that could not be built
};

using CodegenError = KindedError<CodegenErrorKind>;

}  // namespace vintrel::codegen
