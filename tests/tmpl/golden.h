// Golden files under golden/: a template, a line "==== data", the data as
// JSON, a line "----", and the expected output. The file name tells the mode
// (".text." for text mode, otherwise HTML) and whether the reference
// implementation is expected to agree (".noref." when it is not).
#pragma once

#include <string>
#include <vector>

#include "tmpl/tmpl.h"

namespace vintrel::tmpl::testing {

struct GoldenFile {
  std::string name;
  std::string tmpl;
  std::string data;
  std::string want;
  Mode mode = Mode::Html;
  bool reference = true;
};

std::vector<GoldenFile> LoadGoldenFiles();

}  // namespace vintrel::tmpl::testing
