// JSON writing shared by every answer of the system.
//
// Records are built as ordered JSON objects so that keys come out in the order
// the record declares them. The writer produces the compact form browsers and
// scripts already expect from the API: no spaces, UTF-8 text, and the
// characters "<", ">" and "&" written as \u003c, \u003e and \u0026 so that an
// answer pasted into an HTML page cannot close a script element.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vintrel {

using Json = nlohmann::ordered_json;

// Writes `value` compactly with HTML-safe escapes. Invalid UTF-8 inside texts
// is replaced by U+FFFD rather than failing the whole answer.
std::string DumpJson(const Json& value);

}  // namespace vintrel
