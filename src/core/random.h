// Bytes from the kernel's cryptographic random source.
#pragma once

#include <cstddef>

namespace vintrel {

// Fills `out` with `n` random bytes. Throws std::runtime_error when the
// system's random source fails.
void RandomBytes(unsigned char* out, size_t n);

}  // namespace vintrel
