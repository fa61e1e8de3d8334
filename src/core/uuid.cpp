// Version-4 UUIDs from the kernel's cryptographic random source.
#include "core/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vintrel {

namespace {

// Random bytes drawn from the kernel in blocks: every answer carries a
// request id, and one draw per id cost more than the rest of a small answer.
// (The kernel source rather than the TLS library's: its first use would load
// megabytes of the library into memory for an id.)
void RandomBytes(unsigned char* out, size_t n) {
  // Up to 256 bytes the kernel answers a draw whole, signals or not.
  thread_local unsigned char block[256];
  thread_local size_t left = 0;
  if (left < n) {
    ssize_t got;
    do {
      got = ::getrandom(block, sizeof block, 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof block)) throw std::runtime_error("random source failed");
    left = sizeof block;
  }
  unsigned char* from = block + sizeof block - left;
  std::memcpy(out, from, n);
  std::memset(from, 0, n);  // used bytes do not linger
  left -= n;
}

}  // namespace

std::string NewUuidV4() {
  unsigned char b[16];
  RandomBytes(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char kHex[] = "0123456789abcdef";
  char text[36];
  char* at = text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *at++ = '-';
    *at++ = kHex[b[i] >> 4];
    *at++ = kHex[b[i] & 0x0F];
  }
  return std::string(text, sizeof text);
}

}  // namespace vintrel
