// Limits on failed login attempts, per phone number and per client address.
//
// Each key (a phone number, a client address) may fail a fixed number of
// times in a row; then it is locked out for a while. Each further lock of the
// same key lasts twice as long as the one before, up to 64 times the first,
// until the key succeeds or stays away for a day. The number of keys kept is
// bounded: when the table is full, keys long idle go first, then the key
// whose last attempt is oldest among those not locked.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vintrel::member {

class AttemptLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  struct Rules {
    int limit = 5;                            // attempts in a row admitted before a lock
    Clock::duration firstLock = std::chrono::seconds(60);
    int maxDoublings = 6;                     // the longest lock is firstLock * 2^maxDoublings
    Clock::duration forgetAfter = std::chrono::hours(24);
    std::size_t capacity = 4096;              // keys kept at most
  };

  explicit AttemptLimiter(Rules rules) : rules_(rules) {}

  // Admits one attempt of `key` and counts it as failed until Succeeded(key)
  // says otherwise, so that attempts running at the same time count too.
  // False, counting nothing, while the key is locked.
  bool Admit(const std::string& key, Clock::time_point now);
  // True while `key` is locked.
  bool Locked(const std::string& key, Clock::time_point now) const;
  // Forgets everything about `key`: its owner got in.
  void Succeeded(const std::string& key);
  std::size_t KeysKept() const;

 private:
  struct Entry {
    int failures = 0;  // since the last lock
    int locks = 0;     // locks so far; each doubles the next
    Clock::time_point lockedUntil{};
    Clock::time_point lastAttempt{};
  };

  Clock::duration LockLength(int locksBefore) const;
  void MakeRoom(Clock::time_point now);

  const Rules rules_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

// The key under which attempts from the client address `ip` are counted: the
// address itself for IPv4 (an IPv4-mapped IPv6 address counts as its IPv4
// address), the /64 network for IPv6, which one client usually holds whole.
std::string AddressKey(std::string_view ip);

}  // namespace vintrel::member
