// libFuzzer target for the settings reader: any text is read without error,
// every stored value is non-empty and already trimmed, and every stored key
// holds the nine-sign join between a section and a key name (a section may
// itself be "=").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "core/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vintrel::Config config;
  config.LoadText(text);
  for (const auto& [key, value] : config.Mymap) {
    Check(!value.empty());
    Check(vintrel::TrimSpace(value) == value);
    Check(key.size() >= 11 && key.find("=========") != std::string::npos);
  }
  std::string_view trimmed = vintrel::TrimSpace(text);
  Check(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size());
  (void)config.Read("app", "port");
  return 0;
}
