// Sockets come from Winsock.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#ifdef __cplusplus
// Winsock takes option values as char pointers.
inline int setsockopt(SOCKET s, int level, int name, const void* value, int length) {
  return ::setsockopt(s, level, name, static_cast<const char*>(value), length);
}
#endif
