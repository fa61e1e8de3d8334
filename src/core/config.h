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
#include <vector>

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

  // What the last load could not read as written, one text per finding,
  // "LINE: what" for LoadText and "PATH:LINE: what" for InitConfig; a
  // setting cut by the line-length limit is one.
  const std::vector<std::string>& Warnings() const { return warnings_; }

  static std::string CompositeKey(std::string_view section, std::string_view key);

  std::map<std::string, std::string> Mymap;

 private:
  // Handles one line or piece of a line; returns true when it is a comment,
  // so that the further pieces of the same line stay comment.
  bool HandleLine(std::string_view line, size_t lineNumber, bool cut);
  std::string section_;
  std::vector<std::string> warnings_;
};

// Trims Unicode white space (as the config grammar and other text inputs do).
std::string_view TrimSpace(std::string_view s);

}  // namespace vintrel
