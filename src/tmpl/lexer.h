// The lexer of the template language: cuts template text into text runs and
// the tokens of each action. The parser (parse.cpp) is its only user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tmpl/engine_only.h"

namespace vintrel::tmpl::detail {

enum class Tok : std::uint8_t {
  Error, Bool, Char, CharConstant, Complex, Assign, Declare, Eof, Field, Identifier,
  LeftDelim, LeftParen, Number, PipeSym, RawString, RightDelim, RightParen, Space,
  String, Text, Variable,
  // keywords
  Block, Break, Continue, Dot, Define, Else, End, If, Nil, Range, Template, With,
};

inline bool IsKeyword(Tok t) { return t >= Tok::Block; }

struct Token {
  Tok type;
  std::uint32_t pos;     // byte offset of the token in the text
  std::string_view val;  // the token's text, a view into the lexed input
};

// Scans all of `text` (honouring "{{- " and " -}}" trimming and dropping
// comments). The list ends with an Eof token, or with an Error token at the
// first thing that cannot be lexed; `error` then holds its message. The
// tokens point into `text`, which must outlive them.
std::vector<Token> Lex(std::string_view text, std::string& error);

}  // namespace vintrel::tmpl::detail
