// The POSIX functions of posix.h over the Win32 API.
#include <windows.h>
#include <bcrypt.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

#include "core/win32/posix.h"
#include "core/win32/sys/random.h"

namespace {

// The first call returns the length including the terminator, so the string is sized n - 1 and the
// second call writes that terminator into the string's own end slot; text that fails to convert
// gives n = 0 and an empty result.
std::wstring Wide(const char* utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

extern "C" {

// GetFullPathNameW makes the path absolute without touching the disk, so a path that does not
// exist is caught only when it is opened below; both failures set ENOENT.
char* realpath(const char* path, char* resolved) {
  std::wstring in = Wide(path);
  DWORD n = GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
  if (n == 0) {
    errno = ENOENT;
    return nullptr;
  }
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(in.c_str(), n, full.data(), nullptr);
  full.resize(n);
  // The path after every link and junction on the way, as realpath gives it.
  HANDLE file = CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return nullptr;
  }
  DWORD m = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (m > 0) {
    std::wstring final(m, L'\0');
    m = GetFinalPathNameByHandleW(file, final.data(), m, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    final.resize(m);
    // The final path comes back as "\\?\C:\dir"; the first four characters are removed so that
    // callers see "C:\dir".
    if (final.rfind(L"\\\\?\\", 0) == 0) final.erase(0, 4);
    if (m > 0) full = final;
  }
  CloseHandle(file);
  // "C:\dir\" -> "C:/dir": the callers compare prefixes with '/'.
  std::string out = Utf8(full);
  for (char& c : out)
    if (c == '\\') c = '/';
  while (out.size() > 3 && out.back() == '/') out.pop_back();
  if (out.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  // `resolved` must hold PATH_MAX bytes, since the copy includes the terminator.
  std::memcpy(resolved, out.c_str(), out.size() + 1);
  return resolved;
}

// Only F_DUPFD_CLOEXEC is handled, and it is answered by _dup; any other command fails with
// EINVAL.
int fcntl(int fd, int cmd, ...) {
  if (cmd != F_DUPFD_CLOEXEC) {
    errno = EINVAL;
    return -1;
  }
  return _dup(fd);
}

int fchmod(int, mode_t) { return 0; }  // files carry the user's profile ACLs

int fsync(int fd) { return _commit(fd); }

// _putenv_s with an empty value removes the variable.
int unsetenv(const char* name) { return _putenv_s(name, ""); }

int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return _putenv_s(name, value);
}

int geteuid(void) { return 0; }  // what stat reports as every file's owner

time_t timegm(struct tm* tm) { return _mkgmtime(tm); }


char* strptime(const char* text, const char* format, struct tm* tm) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> std::get_time(tm, format);
  if (in.fail()) return nullptr;
  // Once the whole text has been read, tellg reports -1, so the end position is taken from strlen
  // instead.
  std::streamoff used = in.eof() ? static_cast<std::streamoff>(std::strlen(text)) : static_cast<std::streamoff>(in.tellg());
  return const_cast<char*>(text) + used;
}

// Every request returns the address of the same static int, and the _l functions below ignore
// their locale argument.
locale_t newlocale(int, const char*, locale_t) {
  static int anyLocale;
  return reinterpret_cast<locale_t>(&anyLocale);
}

namespace {

// wint_t holds 16 bits here: a lone surrogate is no character.
bool InBasicPlane(wint_t c) { return c < 0xD800 || c > 0xDFFF; }

// A surrogate, or a failed lookup, gives type 0, so iswalpha_l and iswupper_l answer false for it.
WORD CharType(wint_t c) {
  WORD type = 0;
  wchar_t w = static_cast<wchar_t>(c);
  if (!InBasicPlane(c) || !GetStringTypeW(CT_CTYPE1, &w, 1, &type)) return 0;
  return type;
}

}  // namespace

wint_t towupper_l(wint_t c, locale_t) {
  if (!InBasicPlane(c)) return c;
  wchar_t w = static_cast<wchar_t>(c);
  CharUpperBuffW(&w, 1);
  return w;
}

wint_t towlower_l(wint_t c, locale_t) {
  if (!InBasicPlane(c)) return c;
  wchar_t w = static_cast<wchar_t>(c);
  CharLowerBuffW(&w, 1);
  return w;
}

int iswalpha_l(wint_t c, locale_t) { return (CharType(c) & C1_ALPHA) != 0; }
int iswupper_l(wint_t c, locale_t) { return (CharType(c) & C1_UPPER) != 0; }

// BCryptGenRandom returns 0 on success, and the flags argument is ignored.
ssize_t getrandom(void* buffer, size_t length, unsigned) {
  if (BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(length),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(length);
}

}  // extern "C"

// C++ names (see posix.h).
int link(const char* existing, const char* created) {
  // CreateHardLinkW takes the new name first, which is the reverse of link's argument order.
  if (CreateHardLinkW(Wide(created).c_str(), Wide(existing).c_str(), nullptr)) return 0;
  // Any error other than an existing name is reported as EACCES.
  errno = GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
  return -1;
}

char* mkdtemp(char* pattern) {
  size_t n = std::strlen(pattern);
  if (n < 6 || std::strcmp(pattern + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  std::string original = pattern;
  // Each try replaces the trailing "XXXXXX" with random characters; a random byte of 200 gives 200
  // % 36 = 20, which is 'u'. A name clash tries again, up to 100 times, and any other error stops
  // at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) < 0) return nullptr;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 6; ++i) pattern[n - 6 + i] = kLetters[random[i] % 36];
    if (CreateDirectoryW(Wide(pattern).c_str(), nullptr)) return pattern;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  // The X's are put back before failing, so the caller's pattern can be used again.
  std::memcpy(pattern, original.c_str(), n);
  errno = EEXIST;
  return nullptr;
}
