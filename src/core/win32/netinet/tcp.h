// TCP options come from Winsock; the keep-alive timing options carry the
// Windows numbers (Windows 10 1709 and later honour them).
#pragma once

#include <sys/socket.h>

#ifndef TCP_KEEPIDLE
#define TCP_KEEPIDLE 3
#endif
#ifndef TCP_KEEPCNT
#define TCP_KEEPCNT 16
#endif
#ifndef TCP_KEEPINTVL
#define TCP_KEEPINTVL 17
#endif
