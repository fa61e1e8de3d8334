// Internet addresses come from Winsock.
#pragma once

#include <sys/socket.h>
#include <iphlpapi.h>
