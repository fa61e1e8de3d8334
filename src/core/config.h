// Reader of the INI-style settings file "config.ini".
//
// Settings are kept under a composite key: the section name, nine equals
// signs, the key name ("app=========port"). The grammar is deliberately
// forgiving: malformed lines are ignored, never errors. Depends on nothing
// else of ours.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vintrel {

class Config {
 public:
  // Replaces all settings with those read from `path`. Throws
  // std::runtime_error when the file cannot be opened or read.
  void InitConfig(const std::string& path);

  // Parses settings from text, exactly as InitConfig reads a file.
  void LoadText(std::string_view text);

  // The value of `key` in `section`, or empty text when there is none.
  std::string Read(std::string_view section, std::string_view key) const;

  static std::string CompositeKey(std::string_view section, std::string_view key);

  std::map<std::string, std::string> Mymap;

 private:
  void HandleLine(std::string_view line);
  std::string section_;
};

// Trims Unicode white space (as the config grammar and other text inputs do).
std::string_view TrimSpace(std::string_view s);

}  // namespace vintrel
