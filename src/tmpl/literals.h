// Decoding of the literals an action may hold: quoted and raw strings,
// character constants and numbers. The parser (parse.cpp) is their only user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tmpl/engine_only.h"

namespace vintrel::tmpl::detail {

// Decodes the one possibly escaped character at the start of the non-empty
// `s` inside a literal quoted with `quote`, appends it to `out` and removes
// it from `s`. Returns false on a malformed escape or an unescaped quote.
bool UnquoteChar(std::string_view& s, char quote, std::string& out);

// Appends the value of a "...", '...' or `...` literal (quotes included in
// `lit`) to `out`; raw strings lose their carriage returns. Returns false
// when the literal is malformed.
bool Unquote(std::string_view lit, std::string& out);

// Whether the underscores of a number literal only separate digits (or
// follow a base prefix). True for a literal without underscores.
bool UnderscoresOk(std::string_view s);

// The value of an integer literal (sign, 0x/0o/0b or leading-0 octal prefix,
// underscores); false when it is no integer or does not fit 64 bits.
bool ParseInt(std::string_view text, std::int64_t& out);

// The value of a floating-point literal, decimal or hexadecimal (0x1p-2);
// false when it is malformed or out of range.
bool ParseFloat(std::string_view text, double& out);

}  // namespace vintrel::tmpl::detail
