// Independent digest helpers the tests check the program's output with,
// made straight from OpenSSL's primitives rather than the program's own code.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vintrel::test {

// Lower-case hex, two digits per byte, high nibble first: byte 0xa5 gives "a5".
inline std::string HexOf(const unsigned char* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

// Views the string's bytes as unsigned, so bytes above 0x7f index the digit table correctly.
inline std::string HexOf(const std::string& s) {
  return HexOf(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

inline std::string Md5Hex(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // EVP_Digest sets n to the digest length (16 bytes for MD5), so the result is 32 hex characters.
  EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
  return HexOf(d, n);
}

inline std::string HmacSha256(const std::string& key, const std::string& data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), d, &n);
  // Returns the raw MAC bytes, 32 for SHA-256, not hex. Pass them through HexOf to get text.
  return std::string(reinterpret_cast<const char*>(d), n);
}

// Decodes unpadded base64url; throws on characters outside the alphabet or on "=".
inline std::string Base64UrlDecode(const std::string& s) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-') v = 62;
    else if (c == '_') v = 63;
    else throw std::runtime_error(std::string("not base64url: ") + c);
    // Each character adds 6 bits. Older bits fall off the top of acc, but only the lowest bits + 8
    // are ever read.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // A byte is emitted once 8 bits are pending. Three characters give 18 bits: two bytes, with 2
    // bits left over and dropped, which is how unpadded input ends.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace vintrel::test
