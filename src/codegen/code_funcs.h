// Functions the code templates call to write names and literals of the
// generated languages, and the warnings a preview or generation collects.
//
// Code templates are rendered in HTML mode, so every printed value is
// HTML-escaped: a quote would reach a Go or Java string as "&#39;". The
// literal functions therefore write every character that HTML escaping
// would change (& < > " ' +) as an escape of the target language instead
// ("\x27" in Go, "\047" in Java), so their output passes the escaper
// unchanged and the compiler reads the exact text. The name functions make
// any text a valid identifier or package of a language and leave valid ones
// as they are; each rewrite they make is reported as a warning.
//
//   goStr s          body of a Go "..." literal
//   goTag s          a value inside a Go struct tag (also "`" escaped)
//   goName s         exported Go identifier
//   javaStr s        body of a Java "..." literal
//   javaName s       Java identifier (reserved words get "_")
//   javaPackage p..  Java package of the dot-separated parts
//   javaGetter s     "get" + s as a Java name; javaSetter likewise
//   sqlQuote s       MySQL identifier in back-quotes, inner ones doubled
//   sqlName s        s itself when MySQL reads it bare, else sqlQuote s
//   gormTable s      the table for gorm's Table(): s when gorm quotes it
//                    right itself, else sqlQuote s and a blank, which gorm
//                    takes as written
//   warn args..      adds the printed arguments as a warning; prints nothing
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tmpl/tmpl.h"

namespace vintrel::codegen {

// Warnings of one preview or generation: each text once, in the order first
// raised.
class Warnings {
 public:
  void Add(std::string text);
  const std::vector<std::string>& list() const { return list_; }

 private:
  std::vector<std::string> list_;
  std::unordered_set<std::string> seen_;
};

// The functions above; they add their warnings to `warnings`, which must
// outlive every template parsed with them.
tmpl::Functions CodeFunctions(Warnings& warnings);

// Literal bodies and SQL names as the functions above write them.
std::string GoStringBody(std::string_view s, bool inTag);
std::string JavaStringBody(std::string_view s);
std::string SqlQuote(std::string_view name);
std::string SqlName(std::string_view name);

}  // namespace vintrel::codegen
