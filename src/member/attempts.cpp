// Limits on failed login attempts (see attempts.h).
#include "member/attempts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vintrel::member {

// The lock doubles with each earlier lock and stops growing after maxDoublings of them: with a
// first lock of 60 s, locksBefore 0 gives 60 s, 3 gives 480 s, and 10 is held at 6, giving 3840 s.
AttemptLimiter::Clock::duration AttemptLimiter::LockLength(int locksBefore) const {
  return rules_.firstLock * (1 << std::min(locksBefore, rules_.maxDoublings));
}

bool AttemptLimiter::Admit(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  // A locked key is refused before anything is touched, so refused attempts neither count nor
  // prolong the lock.
  if (it != entries_.end() && now < it->second.lockedUntil) return false;
  if (it == entries_.end()) {
    if (entries_.size() >= rules_.capacity) MakeRoom(now);
    it = entries_.emplace(key, Entry{}).first;
  } else if (now - it->second.lastAttempt > rules_.forgetAfter) {
    // This also wipes the lock count, so the next lock is a first lock again.
    it->second = Entry{};  // back after a long time: starts afresh
  }
  Entry& entry = it->second;
  entry.lastAttempt = now;
  // With limit 5, the fifth attempt in a row is still admitted but sets the lock; the sixth,
  // inside the lock, is refused.
  if (++entry.failures >= rules_.limit) {
    entry.lockedUntil = now + LockLength(entry.locks);
    ++entry.locks;
    entry.failures = 0;
  }
  return true;
}

bool AttemptLimiter::Locked(const std::string& key, Clock::time_point now) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  return it != entries_.end() && now < it->second.lockedUntil;
}

void AttemptLimiter::Succeeded(const std::string& key) {
  std::lock_guard lock(mu_);
  entries_.erase(key);
}

std::size_t AttemptLimiter::KeysKept() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

void AttemptLimiter::MakeRoom(Clock::time_point now) {
  // Runs under mu_, which Admit holds. Every key that is neither locked nor seen within
  // forgetAfter goes first.
  std::erase_if(entries_, [&](const auto& item) {
    return now >= item.second.lockedUntil && now - item.second.lastAttempt > rules_.forgetAfter;
  });
  if (entries_.size() < rules_.capacity) return;
  // Still full: drop the key idle longest, sparing locked keys while any
  // other is there, so that a flood of new keys cannot lift a lock.
  auto rank = [&](const auto& item) { return std::pair(now < item.second.lockedUntil, item.second.lastAttempt); };
  // Unlocked keys rank before locked ones, then older last attempts before newer, so the first
  // element is the one dropped; only one entry goes.
  auto victim = std::min_element(entries_.begin(), entries_.end(),
                                 [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  if (victim != entries_.end()) entries_.erase(victim);
}

std::string AddressKey(std::string_view ip) {
  std::string text(ip);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;  // IPv4, or not an address at all
  static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char out[INET6_ADDRSTRLEN] = {};
  if (std::memcmp(v6.s6_addr, kMappedPrefix, sizeof kMappedPrefix) == 0) {
    ::inet_ntop(AF_INET, v6.s6_addr + 12, out, sizeof out);
    return out;
  }
  // Clearing the low 8 bytes keeps the /64 network: "2001:db8:1:2:aaaa::1" is written
  // "2001:db8:1:2::" and keyed "2001:db8:1:2::/64".
  std::memset(v6.s6_addr + 8, 0, 8);
  ::inet_ntop(AF_INET6, &v6, out, sizeof out);
  return std::string(out) + "/64";
}

}  // namespace vintrel::member
