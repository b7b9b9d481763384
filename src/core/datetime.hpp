#pragma once
// UTC instants: seconds since the Unix epoch plus nanoseconds, covering at
// least the years 1-9999 of Python's datetime, with calendar arithmetic on
// the C++20 <chrono> civil calendar.
#include <compare>
#include <cstdint>
#include <string>

namespace kv {

struct CivilFields {
  int32_t year;
  uint32_t month, day, hour, minute, second;
  uint32_t nanosecond;
};

struct UtcDateTime {
  int64_t secs = 0;    // seconds since 1970-01-01T00:00:00Z
  uint32_t nanos = 0;  // 0..999'999'999

  auto operator<=>(const UtcDateTime&) const = default;

  static constexpr int64_t kSecsPerDay = 86400;
  // Days since the epoch of a proleptic Gregorian date (no validation).
  static int64_t days_from_civil(int32_t year, uint32_t month, uint32_t day);
  static UtcDateTime from_unix_seconds(int64_t secs, uint32_t nanos) { return {secs, nanos}; }

  int64_t days() const;                 // floor(secs / 86400)
  uint32_t seconds_of_day() const;      // 0..86399
  CivilFields civil() const;
  // Unix milliseconds, rounded down (also before 1970).
  int64_t to_unix_ms() const;
  // "2024-01-02T03:04:05Z", fraction of 0, 3, 6 or 9 digits.
  std::string text() const;
};

// Python's datetime holds the years 1 to 9999; every instant that enters from
// it or goes back to it lies in them.
inline constexpr int32_t kMinYear = 1;
inline constexpr int32_t kMaxYear = 9999;
inline constexpr int64_t kMinDay = -719162;  // 0001-01-01, in days since the epoch
inline constexpr int64_t kMaxDay = 2932896;  // 9999-12-31
inline constexpr int64_t kMinSecs = kMinDay * UtcDateTime::kSecsPerDay;
inline constexpr int64_t kMaxSecs = (kMaxDay + 1) * UtcDateTime::kSecsPerDay - 1;
// The largest duration the calendar arithmetic holds: 2^63 - 1 milliseconds,
// in whole seconds.
inline constexpr int64_t kMaxDurationSecs = INT64_MAX / 1000;

int64_t floor_div(int64_t a, int64_t b);
int64_t floor_mod(int64_t a, int64_t b);

}  // namespace kv
