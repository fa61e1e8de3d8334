# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads,
# which std::thread and std::mutex need).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw64.cmake -DVINTREL_WIN_DEPS=<prefix> ...
# VINTREL_WIN_DEPS is the prefix scripts/build-win-deps.sh prints; it is
# searched before the mingw root for libraries, headers and .pc files.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_host x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_host}-g++-posix)
set(CMAKE_RC_COMPILER ${_host}-windres)
set(CMAKE_AR ${_host}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_host}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_host})
if(VINTREL_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VINTREL_WIN_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} "${VINTREL_WIN_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and tools run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
