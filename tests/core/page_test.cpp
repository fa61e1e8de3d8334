// The one paging rule of the list endpoints, at ordinary and extreme input.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/page.h"

using namespace vintrel;

TEST(PageOffset, OrdinaryAndExtremeInput) {
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  struct Case {
    int64_t index, size, want;
  } cases[] = {
      {1, 10, 0},       {2, 10, 10},     {3, 7, 14},          // pages count from 1
      {0, 10, 0},       {-5, 10, 0},     {kMin, 10, 0},       // at or before the first page: the first page
      {2, 0, 0},        {2, -3, 0},      {0, -3, 0},          // no page size: nothing skipped
      {kMin, kMin, 0},  {kMax, kMin, 0},
      {kMax, 10, kMax}, {3, kMax, kMax}, {kMax, kMax, kMax},  // past any table: saturates, never wraps
      {kMax / 2 + 2, 2, kMax},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PageOffset(c.index, c.size), c.want) << "page " << c.index << " of size " << c.size;
}
