// Process-wide values written once during start-up and only read afterwards:
// the settings file, the port the server listens on and how links reach it.
#pragma once

#include <string>
#include <vector>

#include "core/config.h"

namespace vintrel {

// The settings read from "config.ini" (empty when there is none).
Config& AppConfig();

// The listening port as text ("80" unless the settings say otherwise).
std::string& ListeningPort();

// The host part of links this machine opens to reach the program:
// "127.0.0.1" unless the server listens only on other addresses.
std::string& LinkHost();

// True when the server listens on every interface, so other machines can
// follow links that name this machine's network address.
bool& ListensOnEveryInterface();

// A setting with a built-in default for when the file does not name it.
std::string SettingOr(std::string_view section, std::string_view key, std::string_view fallback);

// The comma-separated items of a setting, trimmed; empty items are left out.
std::vector<std::string> SettingList(std::string_view section, std::string_view key);

}  // namespace vintrel
