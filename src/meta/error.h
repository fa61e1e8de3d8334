// The error type of the metadata services' own refusals.
//
// The services throw `MetaError` when they refuse a request for a reason of
// their own (a table the target does not have, a profile that cannot be
// read, a missing id), carrying the message the user sees. Failures of the
// layers below pass through unchanged, as the StoreError or CatalogError they
// are; the handlers turn both kinds into answers.
#pragma once

#include <stdexcept>
#include <string>

namespace vintrel::meta {

class MetaError : public std::runtime_error {
 public:
  explicit MetaError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vintrel::meta
