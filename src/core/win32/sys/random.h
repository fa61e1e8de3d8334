// getrandom over the system's cryptographic random source.
#pragma once

#include <sys/types.h>

#ifdef __cplusplus
extern "C"
#endif
ssize_t getrandom(void* buffer, size_t length, unsigned flags);
