// Asking the desktop to open an address in the browser or a folder in the
// file manager.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vintrel {

// Opens `target` (a URL or a path) with the desktop's default handler and
// waits for the opener command to finish. Returns the error text when the
// command could not run or failed.
std::optional<std::string> OpenWithDesktop(const std::string& target);

// Starts a detached task that waits one second and then opens each target in
// order, ignoring failures: the output of a generation is shown after the
// answer has reached the browser.
void OpenLaterInBackground(std::vector<std::string> targets);

}  // namespace vintrel
