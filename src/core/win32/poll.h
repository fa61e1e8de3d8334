// poll is WSAPoll on Windows (sockets only).
#pragma once

#include <sys/socket.h>

#define poll WSAPoll
