// What the operating system does differently for the program as a whole:
// quit requests, standard streams, replacing a file.
#pragma once

#include <functional>
#include <string>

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

}  // namespace vintrel::platform
