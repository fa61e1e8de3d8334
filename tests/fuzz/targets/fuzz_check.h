// What the fuzz targets call when an answer breaks a rule the code promises:
// a trap, which libFuzzer reports as a finding with the input that caused it.
#pragma once

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}
