// Random bytes drawn from the kernel in blocks (see random.h): every answer
// carries a request id, and one draw per id cost more than the rest of a
// small answer. The kernel source rather than the TLS library's: its first
// use would load megabytes of the library into memory for a few bytes.
#include "core/random.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vintrel {

void RandomBytes(unsigned char* out, size_t n) {
  // Up to 256 bytes the kernel answers a draw whole, signals or not.
  thread_local unsigned char block[256];
  thread_local size_t left = 0;
  while (n > 0) {
    if (left == 0) {
      ssize_t got;
      do {
        got = ::getrandom(block, sizeof block, 0);
      } while (got < 0 && errno == EINTR);
      if (got != static_cast<ssize_t>(sizeof block)) throw std::runtime_error("random source failed");
      left = sizeof block;
    }
    size_t take = std::min(n, left);
    unsigned char* from = block + sizeof block - left;
    std::memcpy(out, from, take);
    std::memset(from, 0, take);  // used bytes do not linger
    left -= take;
    out += take;
    n -= take;
  }
}

}  // namespace vintrel
