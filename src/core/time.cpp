// Conversions between instants, civil dates and the three text forms of Time.
//
// Civil dates use the proleptic Gregorian calendar for every year from 1 to
// 9999, computed here rather than through the C library so that the zero time
// (year 1) and fixed offsets work the same on every platform.
#include "core/time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vintrel {
namespace {

struct Civil {
  int64_t year;
  int month, day, hour, minute, second;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Civil CivilFromSeconds(int64_t s) {
  int64_t days = s / 86400;
  int64_t rem = s % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  Civil c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yoe + era * 400 + (c.month <= 2);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem / 60 % 60);
  c.second = static_cast<int>(rem % 60);
  return c;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// "2024-03-05?09:07:01" plus ".25" (trailing zeros dropped) when nanos != 0.
std::string FormatWall(const Time& t, char separator) {
  const Civil c = CivilFromSeconds(t.seconds + t.offset);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d%c%02d:%02d:%02d",
                        static_cast<long long>(c.year), c.month, c.day, separator, c.hour,
                        c.minute, c.second);
  std::string out(buf, static_cast<size_t>(n));
  if (t.nanos != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, "%09d", t.nanos);
    std::string f(frac);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += '.';
    out += f;
  }
  return out;
}

std::string FormatOffset(int32_t offset) {
  char sign = offset < 0 ? '-' : '+';
  int32_t a = offset < 0 ? -offset : offset;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, a / 3600, a / 60 % 60);
  return buf;
}

// A small cursor over the text being parsed.
struct Reader {
  std::string_view s;
  size_t i = 0;
  bool Done() const { return i >= s.size(); }
  bool Peek(char c) const { return i < s.size() && s[i] == c; }
  bool Eat(char c) {
    if (!Peek(c)) return false;
    ++i;
    return true;
  }
  // Exactly n decimal digits.
  bool Digits(int n, int64_t& out) {
    if (i + static_cast<size_t>(n) > s.size()) return false;
    int64_t v = 0;
    for (int k = 0; k < n; ++k) {
      char c = s[i + static_cast<size_t>(k)];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i += static_cast<size_t>(n);
    out = v;
    return true;
  }
  bool Digits(int n, int& out) {
    int64_t v;
    if (!Digits(n, v)) return false;
    out = static_cast<int>(v);
    return true;
  }
};

bool ReadDate(Reader& r, Civil& c) {
  if (!r.Digits(4, c.year) || !r.Eat('-') || !r.Digits(2, c.month) || !r.Eat('-') ||
      !r.Digits(2, c.day))
    return false;
  return c.year >= 1 && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
         c.day <= DaysInMonth(c.year, c.month);
}

// "hh:mm" with optional ":ss" and optional fraction when seconds are allowed to be absent.
bool ReadClock(Reader& r, Civil& c, int32_t& nanos, bool secondsRequired) {
  if (!r.Digits(2, c.hour) || !r.Eat(':') || !r.Digits(2, c.minute)) return false;
  c.second = 0;
  nanos = 0;
  if (r.Eat(':')) {
    if (!r.Digits(2, c.second)) return false;
    if (r.Eat('.')) {
      int digits = 0;
      int64_t v = 0;
      while (!r.Done() && r.s[r.i] >= '0' && r.s[r.i] <= '9') {
        if (digits < 9) {
          v = v * 10 + (r.s[r.i] - '0');
          ++digits;
        }
        ++r.i;
      }
      if (digits == 0) return false;
      for (int k = digits; k < 9; ++k) v *= 10;
      nanos = static_cast<int32_t>(v);
    }
  } else if (secondsRequired) {
    return false;
  }
  return c.hour <= 23 && c.minute <= 59 && c.second <= 59;
}

bool ReadOffset(Reader& r, int32_t& offset) {
  if (r.Eat('Z') || r.Eat('z')) {
    offset = 0;
    return true;
  }
  int sign = r.Eat('+') ? 1 : (r.Eat('-') ? -1 : 0);
  if (sign == 0) return false;
  int h, m;
  if (!r.Digits(2, h) || !r.Eat(':') || !r.Digits(2, m) || h > 23 || m > 59) return false;
  offset = sign * (h * 3600 + m * 60);
  return true;
}

int64_t SecondsOfCivil(const Civil& c) {
  return DaysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 +
         c.second;
}

int32_t LocalOffsetAt(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
#ifdef _WIN32
  // No tm_gmtoff there: the offset is the local reading taken as UTC, less the time.
  return static_cast<int32_t>(_mkgmtime(&tm) - t);
#else
  return static_cast<int32_t>(tm.tm_gmtoff);
#endif
}

}  // namespace

Time Time::Now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return FromUnixLocal(ns / 1000000000, static_cast<int32_t>(ns % 1000000000));
}

Time Time::FromUnixLocal(int64_t seconds, int32_t nanos) {
  Time t;
  t.seconds = seconds;
  t.nanos = nanos;
  t.offset = LocalOffsetAt(seconds);
  return t;
}

std::string Time::ToStoreText() const { return FormatWall(*this, ' ') + FormatOffset(offset); }

std::string Time::ToRfc3339() const {
  return FormatWall(*this, 'T') + (offset == 0 ? std::string("Z") : FormatOffset(offset));
}

std::optional<Time> Time::ParseStoreText(std::string_view text) {
  Reader r{text};
  Civil c{};
  Time t;
  if (!ReadDate(r, c)) return std::nullopt;
  c.hour = c.minute = c.second = 0;
  if (r.Eat(' ') || r.Eat('T')) {
    if (!ReadClock(r, c, t.nanos, false)) return std::nullopt;
  }
  if (!r.Done() && !ReadOffset(r, t.offset)) return std::nullopt;
  if (!r.Done()) return std::nullopt;
  t.seconds = SecondsOfCivil(c) - t.offset;
  return t;
}

std::optional<Time> Time::ParseRfc3339(std::string_view text) {
  Reader r{text};
  Civil c{};
  Time t;
  if (!ReadDate(r, c) || !(r.Eat('T') || r.Eat('t')) || !ReadClock(r, c, t.nanos, true) ||
      !ReadOffset(r, t.offset) || !r.Done())
    return std::nullopt;
  t.seconds = SecondsOfCivil(c) - t.offset;
  return t;
}

std::optional<Time> Time::ParseFormLocal(std::string_view text) {
  Reader r{text};
  Civil c{};
  int32_t nanos = 0;
  if (!ReadDate(r, c) || !r.Eat(' ') || !ReadClock(r, c, nanos, true) || !r.Done())
    return std::nullopt;
  // Wall-clock reading to instant: start from the offset at the same reading
  // taken as UTC, then correct once more so that a zone change between the
  // two guesses (daylight saving) lands on the offset in force at the result.
  const int64_t wall = SecondsOfCivil(c);
  int32_t offset = LocalOffsetAt(wall);
  offset = LocalOffsetAt(wall - offset);
  Time t;
  t.seconds = wall - offset;
  t.nanos = nanos;
  t.offset = offset;
  return t;
}

}  // namespace vintrel
