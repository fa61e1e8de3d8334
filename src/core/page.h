// The paging request of the list endpoints and the paging arithmetic they
// share, so that every list answers the same page for the same paging input,
// however extreme.
#pragma once

#include <cstdint>
#include <limits>

namespace vintrel {

struct PageReq {
  int64_t pageIndex = 0;
  int64_t pageSize = 0;
  int64_t GetPageIndex() const { return pageIndex; }
  // A page size of 0 means 10; the record keeps the value it answered.
  int64_t GetPageSize() {
    if (pageSize == 0) pageSize = 10;
    return pageSize;
  }
};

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
