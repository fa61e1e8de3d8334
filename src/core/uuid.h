// Random version-4 UUIDs in their 36-character lowercase text form.
#pragma once

#include <string>

namespace vintrel {

// Throws std::runtime_error when the system's random source fails.
std::string NewUuidV4();

}  // namespace vintrel
