// Points in time, as the store keeps them and the target readers report them.
//
// A `Time` is an instant (seconds and nanoseconds since 1970-01-01 UTC) plus
// the UTC offset it was observed in, so that a value read back from the store
// shows the same wall-clock reading it was written with. Three text forms are
// used:
//  - store text:  "2024-03-05 09:07:01.25+08:00" (fraction without trailing
//    zeros, none when zero; offset always "+hh:mm");
//  - JSON text:   RFC 3339, "2024-03-05T09:07:01.25+08:00", "Z" for offset 0;
//  - form text:   "2024-03-05 09:07:01", read as local time.
// The zero time is year 1, January 1, 00:00:00 UTC; it is what every record
// field holds until something sets it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vintrel {

struct Time {
  // Seconds of 0001-01-01T00:00:00Z since the Unix epoch.
  static constexpr int64_t kZeroSeconds = -62135596800;

  int64_t seconds = kZeroSeconds;  // since 1970-01-01 00:00:00 UTC
  int32_t nanos = 0;               // 0 .. 999,999,999
  int32_t offset = 0;              // seconds east of UTC

  // True for the instant year 1, January 1, 00:00:00 UTC, whatever the offset.
  bool IsZero() const { return seconds == kZeroSeconds && nanos == 0; }

  // The current instant with the local zone's offset at that instant.
  static Time Now();

  // The instant with the given seconds since the epoch, in the local zone's offset.
  static Time FromUnixLocal(int64_t seconds, int32_t nanos = 0);

  // "2024-03-05 09:07:01.25+08:00".
  std::string ToStoreText() const;
  // "2024-03-05T09:07:01.25+08:00"; "Z" instead of "+00:00".
  std::string ToRfc3339() const;

  // Reads the store text form. Also accepts "T" as separator, "Z" as offset,
  // no offset (read as UTC), no seconds, and a date alone. Empty on anything else.
  static std::optional<Time> ParseStoreText(std::string_view text);
  // Reads RFC 3339 text with a mandatory "T" and offset. Empty on anything else.
  static std::optional<Time> ParseRfc3339(std::string_view text);
  // Reads "YYYY-MM-DD hh:mm:ss" as local time. Empty on anything else.
  static std::optional<Time> ParseFormLocal(std::string_view text);

  // Same instant and same offset.
  bool operator==(const Time&) const = default;
  // Same instant, offsets aside.
  bool SameInstant(const Time& o) const { return seconds == o.seconds && nanos == o.nanos; }
};

}  // namespace vintrel
