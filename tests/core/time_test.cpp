// Text forms of times: store text, RFC 3339 and form text, with the zero
// time and non-UTC zones.
#include "core/time.h"

#include <gtest/gtest.h>

#include "scoped_tz.h"

namespace vintrel {
namespace {

using test::ScopedTz;

// The UTC instant 2024-03-05 01:07:01 in Unix seconds. The cases below state their expected
// seconds relative to it, so 09:07:01+08:00 names these same seconds, while 09:07:01Z is eight
// hours later.
constexpr int64_t k20240305T010701Z = 1709600821;

// Builds a Time field by field. seconds is the UTC instant, nanos its fraction, and offset the
// zone's seconds east of UTC. As the cases show, offset changes only how the instant is written:
// seconds k with offset -5 hours prints as 20:07 on the day before.
Time At(int64_t seconds, int32_t nanos, int32_t offset) {
  Time t;
  t.seconds = seconds;
  t.nanos = nanos;
  t.offset = offset;
  return t;
}

// Each case checks both formatters and then parses each text back to an equal Time. Formatters and
// parsers must therefore agree on trimming the fraction (250000000 prints as .25, 1 as .000000001)
// and on UTC, which the store form writes as +00:00 and RFC 3339 as Z.
TEST(StoreTime, FormatsStoreAndRfc3339Text) {
  struct Case {
    Time t;
    std::string_view store;
    std::string_view rfc;
  };
  const Case cases[] = {
      {At(k20240305T010701Z, 250000000, 8 * 3600), "2024-03-05 09:07:01.25+08:00",
       "2024-03-05T09:07:01.25+08:00"},
      {At(k20240305T010701Z, 0, 8 * 3600), "2024-03-05 09:07:01+08:00",
       "2024-03-05T09:07:01+08:00"},
      {At(k20240305T010701Z, 1, 0), "2024-03-05 01:07:01.000000001+00:00",
       "2024-03-05T01:07:01.000000001Z"},
      {At(k20240305T010701Z, 0, -5 * 3600), "2024-03-04 20:07:01-05:00",
       "2024-03-04T20:07:01-05:00"},
      {At(k20240305T010701Z, 0, 5 * 3600 + 1800), "2024-03-05 06:37:01+05:30",
       "2024-03-05T06:37:01+05:30"},
      {Time{}, "0001-01-01 00:00:00+00:00", "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.t.ToStoreText(), c.store);
    EXPECT_EQ(c.t.ToRfc3339(), c.rfc);
    auto back = Time::ParseStoreText(c.store);
    ASSERT_TRUE(back) << c.store;
    EXPECT_EQ(*back, c.t) << c.store;
    auto fromRfc = Time::ParseRfc3339(c.rfc);
    ASSERT_TRUE(fromRfc) << c.rfc;
    EXPECT_EQ(*fromRfc, c.t) << c.rfc;
  }
}

// IsZero means kZeroSeconds with no nanos, whatever the offset. Unix second 0 is not zero, so code
// that looks for an unset time must call IsZero rather than compare seconds with 0.
TEST(StoreTime, ZeroTimeIsZeroInAnyOffset) {
  EXPECT_TRUE(Time{}.IsZero());
  EXPECT_TRUE(At(Time::kZeroSeconds, 0, 3600).IsZero());
  EXPECT_FALSE(At(Time::kZeroSeconds, 1, 0).IsZero());
  EXPECT_FALSE(At(0, 0, 0).IsZero());  // 1970 is a real time
}

// Missing parts default. No offset reads as UTC, and missing seconds or time read as zero, so
// "2024-03-05 01:07" is one second before the base and the bare date is 1 h 7 min 1 s before it. A
// T separator with Z is accepted, and digits past nine in the fraction are dropped. Impossible
// dates, hour 24, trailing text, an empty fraction and year 0000 are refused.
TEST(StoreTime, ParsesStoreTextVariants) {
  struct Case {
    std::string_view in;
    bool ok;
    int64_t seconds = 0;
    int32_t nanos = 0;
    int32_t offset = 0;
  };
  const Case cases[] = {
      {"2024-03-05T09:07:01Z", true, k20240305T010701Z + 8 * 3600},
      {"2024-03-05 01:07:01", true, k20240305T010701Z},  // no offset: UTC
      {"2024-03-05 01:07", true, k20240305T010701Z - 1},
      {"2024-03-05", true, k20240305T010701Z - 3600 - 7 * 60 - 1},
      {"2024-03-05 09:07:01.123456789123+08:00", true, k20240305T010701Z, 123456789, 8 * 3600},
      {"2024-02-30 00:00:00", false},
      {"2024-13-01 00:00:00", false},
      {"2024-03-05 24:00:00", false},
      {"2024-03-05 09:07:01+08:00x", false},
      {"2024-03-05 09:07:01.+08:00", false},
      {"0000-01-01 00:00:00", false},
      {"garbage", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto t = Time::ParseStoreText(c.in);
    ASSERT_EQ(t.has_value(), c.ok) << c.in;
    if (!c.ok) continue;
    EXPECT_EQ(t->seconds, c.seconds) << c.in;
    EXPECT_EQ(t->nanos, c.nanos) << c.in;
    EXPECT_EQ(t->offset, c.offset) << c.in;
  }
}

// Stricter than the store parser: it needs the T, the seconds and an explicit offset. "-00:00"
// counts as an offset.
TEST(StoreTime, Rfc3339NeedsSeparatorAndOffset) {
  EXPECT_FALSE(Time::ParseRfc3339("2024-03-05 09:07:01Z"));
  EXPECT_FALSE(Time::ParseRfc3339("2024-03-05T09:07:01"));
  EXPECT_FALSE(Time::ParseRfc3339("2024-03-05T09:07Z"));
  EXPECT_TRUE(Time::ParseRfc3339("2024-03-05T09:07:01-00:00"));
}

// The POSIX TZ "CST-8" puts local time eight hours east of UTC.
TEST(StoreTime, LocalTimesTakeTheZoneOffset) {
  ScopedTz tz("CST-8");
  // Form text is local wall time, so 09:07:01 at UTC+8 is the base instant. The zone's offset is
  // kept so the time prints back as it was typed.
  auto t = Time::ParseFormLocal("2024-03-05 09:07:01");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->seconds, k20240305T010701Z);
  EXPECT_EQ(t->offset, 8 * 3600);
  EXPECT_EQ(t->ToStoreText(), "2024-03-05 09:07:01+08:00");
  EXPECT_EQ(t->ToRfc3339(), "2024-03-05T09:07:01+08:00");
  EXPECT_EQ(Time::FromUnixLocal(k20240305T010701Z).offset, 8 * 3600);
  EXPECT_EQ(Time::Now().offset, 8 * 3600);

  // Only "YYYY-MM-DD HH:MM:SS" with a space and no offset is accepted.
  EXPECT_FALSE(Time::ParseFormLocal("2024-03-05T09:07:01"));
  EXPECT_FALSE(Time::ParseFormLocal("2024-03-05 09:07"));
  EXPECT_FALSE(Time::ParseFormLocal("2024-03-05 09:07:01+08:00"));
}

// Under these POSIX rules daylight saving runs from the second Sunday of March to the first Sunday
// of November, so the offset follows the date. Noon on 1 July is -04:00, which is 16:00 UTC, and
// noon on 15 January is -05:00.
TEST(StoreTime, LocalTimesFollowDaylightSaving) {
  ScopedTz tz("EST5EDT,M3.2.0,M11.1.0");
  auto summer = Time::ParseFormLocal("2024-07-01 12:00:00");
  auto winter = Time::ParseFormLocal("2024-01-15 12:00:00");
  ASSERT_TRUE(summer && winter);
  EXPECT_EQ(summer->seconds, 1719849600);
  EXPECT_EQ(summer->offset, -4 * 3600);
  EXPECT_EQ(winter->seconds, 1705338000);
  EXPECT_EQ(winter->offset, -5 * 3600);
  EXPECT_EQ(summer->ToStoreText(), "2024-07-01 12:00:00-04:00");
}

}  // namespace
}  // namespace vintrel
