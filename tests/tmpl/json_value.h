// Test helper: JSON text to template values. Objects become maps (sorted by
// key), arrays lists, integers Int and other numbers Float, so the same data
// files drive this engine and the reference program.
#pragma once

#include <string_view>

#include "tmpl/tmpl.h"

namespace vintrel::tmpl::testing {

// Throws nlohmann::json::parse_error on malformed JSON; empty text is nil.
Value ValueFromJson(std::string_view json);

}  // namespace vintrel::tmpl::testing
