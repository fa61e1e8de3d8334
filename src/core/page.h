// The paging request of the list endpoints.
#pragma once

#include <cstdint>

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

}  // namespace vintrel
