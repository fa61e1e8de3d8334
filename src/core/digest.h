// Digests as text: the MD5 digest that signs forwarded requests and checks
// member passwords, and the lowercase hexadecimal form of bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vintrel {

// `n` bytes as 2n lowercase hexadecimal digits.
std::string LowerHex(const unsigned char* bytes, size_t n);

// MD5 (RFC 1321) of the bytes of `text` as 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view text);

}  // namespace vintrel
