// Process-wide settings (see settings.h).
#include "core/settings.h"

#include <sstream>

namespace vintrel {

// Each accessor keeps a function-local static that is built on its first call, so these values
// need no start-up order across files, and every caller shares the same object through the
// returned reference.
Config& AppConfig() {
  static Config config;
  return config;
}

std::string& ListeningPort() {
  static std::string port = "80";
  return port;
}

std::string& LinkHost() {
  static std::string host = "127.0.0.1";
  return host;
}

bool& ListensOnEveryInterface() {
  static bool every = false;
  return every;
}

// An empty value counts as unset, so a key written as "" in the file still gives the fallback.
std::string SettingOr(std::string_view section, std::string_view key, std::string_view fallback) {
  std::string value = AppConfig().Read(section, key);
  return value.empty() ? std::string(fallback) : value;
}

std::vector<std::string> SettingList(std::string_view section, std::string_view key) {
  std::vector<std::string> items;
  std::stringstream list(AppConfig().Read(section, key));
  std::string item;
  // For " a, ,b" the pieces are " a", " ", "b"; trimming and the empty check leave {"a", "b"}, and
  // an unset key gives an empty list.
  while (std::getline(list, item, ',')) {
    std::string_view trimmed = TrimSpace(item);
    if (!trimmed.empty()) items.emplace_back(trimmed);
  }
  return items;
}

}  // namespace vintrel
