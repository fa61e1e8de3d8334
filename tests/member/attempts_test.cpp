// Limits on failed login attempts, on a clock the test moves by hand.
#include "member/attempts.h"

#include <gtest/gtest.h>

#include <functional>

namespace vintrel::member {
namespace {

using namespace std::chrono_literals;
using Clock = AttemptLimiter::Clock;

const Clock::time_point t0 = Clock::time_point() + 1000h;

AttemptLimiter::Rules SmallRules() {
  return {.limit = 3, .firstLock = 10s, .maxDoublings = 2, .forgetAfter = 1h, .capacity = 4};
}

TEST(AttemptLimiter, LocksGrowUpToTheLongest) {
  AttemptLimiter limiter(SmallRules());
  struct Step {
    Clock::duration at;
    bool admitted;
  };
  // Three attempts, then locks of 10 s, 20 s, 40 s and 40 s again.
  const Step steps[] = {
      {0s, true},    {1s, true},    {2s, true},    {3s, false},   {11s, false},  {12s, true},   {13s, true},
      {14s, true},   {33s, false},  {34s, true},   {35s, true},   {36s, true},   {75s, false},  {76s, true},
      {77s, true},   {78s, true},   {117s, false}, {118s, true},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(limiter.Admit("13800000018", t0 + s.at), s.admitted) << (s.at / 1s) << " s";
  }
}

TEST(AttemptLimiter, SuccessAndLongAbsenceStartAfresh) {
  struct Case {
    std::string name;
    std::function<void(AttemptLimiter&, Clock::time_point&)> between;
  };
  const Case cases[] = {
      {"success", [](AttemptLimiter& l, Clock::time_point&) { l.Succeeded("k"); }},
      {"a long absence", [](AttemptLimiter&, Clock::time_point& now) { now += 2h; }},
  };
  for (const auto& c : cases) {
    AttemptLimiter limiter(SmallRules());
    Clock::time_point now = t0;
    // Two locks: the next would last 40 s.
    for (int lock = 0; lock < 2; ++lock) {
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(limiter.Admit("k", now)) << c.name;
      now += 1h;
    }
    // Two failures, short of a lock.
    ASSERT_TRUE(limiter.Admit("k", now));
    ASSERT_TRUE(limiter.Admit("k", now));
    c.between(limiter, now);
    // Three attempts admitted again, and the lock that follows is the first one.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Admit("k", now)) << c.name << " attempt " << i;
    EXPECT_TRUE(limiter.Locked("k", now + 9s)) << c.name;
    EXPECT_FALSE(limiter.Locked("k", now + 10s)) << c.name;
  }
}

TEST(AttemptLimiter, KeysAreCountedApart) {
  AttemptLimiter limiter(SmallRules());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(limiter.Admit("a", t0));
  EXPECT_FALSE(limiter.Admit("a", t0));
  EXPECT_TRUE(limiter.Admit("b", t0));
  EXPECT_FALSE(limiter.Locked("b", t0));
  limiter.Succeeded("b");
  EXPECT_TRUE(limiter.Locked("a", t0));
}

TEST(AttemptLimiter, BoundedWithoutLiftingLocks) {
  AttemptLimiter limiter(SmallRules());
  Clock::time_point now = t0;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(limiter.Admit("locked", now));
  // A flood of new keys, each failing once.
  for (int i = 0; i < 1000; ++i) {
    now += 1ms;
    ASSERT_TRUE(limiter.Admit("flood-" + std::to_string(i), now));
    ASSERT_LE(limiter.KeysKept(), 4u);
  }
  EXPECT_TRUE(limiter.Locked("locked", now));
  EXPECT_FALSE(limiter.Admit("locked", now));
  // The newest keys were kept, the oldest dropped.
  ASSERT_TRUE(limiter.Admit("flood-999", now));
  ASSERT_TRUE(limiter.Admit("flood-999", now));
  EXPECT_TRUE(limiter.Locked("flood-999", now));
}

TEST(AddressKey, IPv6NetworksCountAsOneClient) {
  struct Case {
    std::string ip, want;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"192.168.1.20", "192.168.1.20"},
      {"::ffff:192.168.1.20", "192.168.1.20"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressKey(c.ip), c.want) << c.ip;
}

}  // namespace
}  // namespace vintrel::member
