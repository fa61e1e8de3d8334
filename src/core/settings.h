// Process-wide values written once during start-up and only read afterwards:
// the settings file and the port the server listens on.
#pragma once

#include <string>

#include "core/config.h"

namespace vintrel {

// The settings read from "config.ini" (empty when there is none).
Config& AppConfig();

// The listening port as text ("80" unless the settings say otherwise).
std::string& ListeningPort();

// A setting with a built-in default for when the file does not name it.
std::string SettingOr(std::string_view section, std::string_view key, std::string_view fallback);

}  // namespace vintrel
