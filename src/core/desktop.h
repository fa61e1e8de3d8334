// Asking the desktop to open an address in the browser or a folder in the
// file manager.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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

// True when `address` (a peer address as the server reports it, such as
// "127.0.0.1", "::1" or "::ffff:127.0.0.1") is a loopback address.
bool IsLoopbackAddress(std::string_view address);

// Least time between two desktop openings on request.
inline constexpr int kDesktopOpenIntervalSeconds = 5;

// OpenLaterInBackground for the request of a client at `clientAddress`.
// Windows appear on this machine's desktop, so only a request from this
// machine (a loopback address) opens them, and at most once every
// kDesktopOpenIntervalSeconds: requests in between open nothing. Returns
// whether an opening was started.
bool OpenForLocalRequest(std::string_view clientAddress, std::vector<std::string> targets);

}  // namespace vintrel
