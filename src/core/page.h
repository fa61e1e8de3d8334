// Paging arithmetic shared by the list endpoints, so that every list answers
// the same page for the same paging input, however extreme.
#pragma once

#include <cstdint>
#include <limits>

namespace vintrel {

// The number of rows before page `pageIndex` of `pageSize` rows each. Pages
// count from 1, and an index of 1 or below means the first page; a page size
// of 0 or below skips nothing (such a page is either empty or unlimited, as
// the caller decides). A product too large for 64 bits gives INT64_MAX, so a
// page far past the end is empty instead of wrapping round to the start.
inline int64_t PageOffset(int64_t pageIndex, int64_t pageSize) {
  if (pageIndex <= 1 || pageSize <= 0) return 0;
  int64_t offset = 0;
  if (__builtin_mul_overflow(pageIndex - 1, pageSize, &offset)) return std::numeric_limits<int64_t>::max();
  return offset;
}

}  // namespace vintrel
