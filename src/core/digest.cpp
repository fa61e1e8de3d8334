// Digests as text (see digest.h), on OpenSSL's digest primitive.
#include "core/digest.h"

#include <openssl/evp.h>

namespace vintrel {

// Each byte becomes two digits, high four bits first, so 0xA7 gives "a7" and n bytes always give
// 2n characters.
std::string LowerHex(const unsigned char* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // An OpenSSL failure gives empty text, not an exception.
  if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr)) return {};
  return LowerHex(digest, size);
}

}  // namespace vintrel
