// Process-wide behaviour on Windows (see platform.h).
#include <winsock2.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <string>

#include "core/platform.h"

namespace vintrel::platform {

namespace {

std::mutex gQuitMu;
std::function<void()> gOnQuit;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  std::function<void()> onQuit;
  {
    std::lock_guard lock(gQuitMu);
    onQuit = gOnQuit;
  }
  if (!onQuit) return FALSE;
  // The handler runs on a thread the system starts for it; the quit path
  // ends the process, and for close, log-off and shut-down the system ends
  // it anyway once this handler returns, so wait here for the quit path.
  std::thread(onQuit).detach();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  Sleep(INFINITE);
  return TRUE;
}

std::wstring Wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  return out;
}

}  // namespace

void PrepareProcess() {
  // Text mode would turn every "\n" into "\r\n": in files the C and C++
  // libraries open, and in answers piped to files.
  _fmode = _O_BINARY;
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  // The C runtime buffers standard error when it is not a console; lines
  // must reach a reader (a log, a supervising program) as they are written.
  setvbuf(stderr, nullptr, _IONBF, 0);
  SetConsoleOutputCP(CP_UTF8);
  // Winsock before the first socket of any thread.
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
}

// Console events reach the handler WatchQuitRequests installs; until then
// they end the process as usual.
void HoldQuitRequests() {}

void WatchQuitRequests(std::function<void()> onQuit) {
  {
    std::lock_guard lock(gQuitMu);
    gOnQuit = std::move(onQuit);
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool MoveReplacing(const std::string& from, const std::string& to) {
  // A plain rename fails on Windows when the target exists. Replacing also
  // fails, for a moment, while another move replaces the same target or
  // something (a reader, a virus scanner) holds it open: tried again for up
  // to about a second, as two exports of one document may finish together.
  std::wstring source = Wide(from), target = Wide(to);
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    Sleep(50);
  }
  errno = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES : ENOENT;
  return false;
}

}  // namespace vintrel::platform
