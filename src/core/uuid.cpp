// Version-4 UUIDs from the kernel's cryptographic random source.
#include "core/uuid.h"

#include "core/random.h"

namespace vintrel {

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
