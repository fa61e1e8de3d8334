// The few POSIX names the program uses that the Windows C runtime lacks or
// spells differently, so that the shared sources compile unchanged there.
// Included first in every translation unit of the Windows build (see
// src/core/CMakeLists.txt); pulls in no <windows.h>, whose macros would
// collide with names of ours. Behaviour that differs beyond spelling lives
// behind core/platform.h instead.
#pragma once

#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L  // localtime_r, gmtime_r
#endif

#include <fcntl.h>
#include <io.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

// A descriptor is never handed to a child program here; "no follow" has no
// meaning without symbolic links in the paths this program writes. Every
// open of ours asks for O_CLOEXEC, so it also carries binary mode: text mode
// would turn "\n" into "\r\n" (and break every ZIP package written).
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0  // opening a directory fails on Windows: callers cope
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif
#define lstat stat

#define F_DUPFD_CLOEXEC 1030

static inline int pipe(int fds[2]) { return _pipe(fds, 1 << 16, _O_BINARY); }

// Character classes and case of the whole of Unicode's basic plane, as the
// C.UTF-8 locale gives them on Linux (the Windows C runtime's own locales
// know less); the locale argument is not consulted.
typedef struct vintrel_locale* locale_t;
#define LC_CTYPE_MASK 1

#ifdef __cplusplus
extern "C" {
#endif

// The absolute form of an existing path, with forward slashes; NULL when it
// does not exist. `resolved` holds PATH_MAX bytes.
char* realpath(const char* path, char* resolved);
// A copy of `fd` (only F_DUPFD_CLOEXEC is known).
int fcntl(int fd, int cmd, ...);
int fchmod(int fd, mode_t mode);
int fsync(int fd);
int unsetenv(const char* name);
int setenv(const char* name, const char* value, int overwrite);
int geteuid(void);
time_t timegm(struct tm* tm);
char* strptime(const char* text, const char* format, struct tm* tm);
locale_t newlocale(int mask, const char* name, locale_t base);
wint_t towupper_l(wint_t c, locale_t loc);
wint_t towlower_l(wint_t c, locale_t loc);
int iswalpha_l(wint_t c, locale_t loc);
int iswupper_l(wint_t c, locale_t loc);

#ifdef __cplusplus
}

// With C++ names: libpq's port library, linked into the same program,
// defines C functions of these names for its own use.
int link(const char* existing, const char* created);
char* mkdtemp(char* pattern);
#endif
