// What the operating system does differently for the program as a whole:
// quit requests, standard streams, replacing a file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vintrel::platform {

// Prepares the process, before any thread starts: a closed pipe is an error
// answer rather than the end of the process, standard input, output and
// error pass bytes unchanged, and the socket layer is ready.
void PrepareProcess();

// Holds quit requests (SIGINT and SIGTERM; on Windows Ctrl-C, Ctrl-Break,
// closing the console, log-off and shut-down) back from every thread started
// afterwards, for WatchQuitRequests. Called before any thread starts.
void HoldQuitRequests();

// Calls `onQuit` on a thread of its own for every quit request. On Windows
// the request's handler waits for the process to end, so the quit path runs
// to completion before the console goes.
void WatchQuitRequests(std::function<void()> onQuit);

// Moves `from` to `to` in one step, replacing `to` when it exists. Returns
// false with errno set when the move failed.
bool MoveReplacing(const std::string& from, const std::string& to);

// The file system path named by UTF-8 text, and the UTF-8 text of a path.
// The program's paths are UTF-8 text; std::filesystem on Windows reads a
// narrow string byte by byte in msvcrt's "C" locale but writes one as UTF-8,
// so a name that is not ASCII came back garbled from every path operation.
// Every path made from text goes through PathOfText.
inline std::filesystem::path PathOfText(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string TextOfPath(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
// The same with '/' between the steps on every system.
inline std::string GenericTextOfPath(const std::filesystem::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace vintrel::platform
