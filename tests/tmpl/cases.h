// Tables of (template, data, expected output) cases shared by the engine
// tests and the agreement test against the reference implementation.
#pragma once

#include <string_view>
#include <vector>

#include "tmpl/tmpl.h"

namespace vintrel::tmpl::testing {

struct Case {
  std::string_view name;
  std::string_view tmpl;
  std::string_view data;  // JSON; empty for nil
  std::string_view want;  // the output, or a piece of the error message when `error`
  Mode mode = Mode::Html;
  bool error = false;
  bool reference = true;  // the reference engine renders it the same way
};

// Language constructs: fields, variables, control structures, functions.
const std::vector<Case>& ConstructCases();
// Escaping per HTML context.
const std::vector<Case>& ContextCases();
// Parse, escaping and execution failures.
const std::vector<Case>& ErrorCases();
// Escaping rules of later versions of the reference that the installed one
// lacks, and holes those versions still leave, closed here: never checked
// against the installed reference.
const std::vector<Case>& LaterFixCases();

}  // namespace vintrel::tmpl::testing
