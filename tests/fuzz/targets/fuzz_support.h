// What the fuzz targets share: the check that reports a broken rule, and a
// scratch directory for files a target serves.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

// Called when an answer breaks a rule the code promises: a trap, which
// libFuzzer reports as a finding with the input that caused it.
inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A new directory under the system's temp directory, removed when the
// fuzzing process exits.
inline std::string ScratchDir() {
  static std::string dir;
  std::string pattern = (std::filesystem::temp_directory_path() / "vintrel-fuzz-XXXXXX").string();
  Check(::mkdtemp(pattern.data()) != nullptr);
  dir = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return dir;
}
