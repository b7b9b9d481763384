/*
 * Converts UtcDateTime to days, civil fields, Unix milliseconds and ISO text. Division and modulo
 * round toward negative infinity, so an instant before 1970 falls into the earlier day with a
 * non-negative second of day.
 */
#include "core/datetime.hpp"

#include <chrono>
#include <cstdio>

namespace kv {

// Compile-time check that the hard-coded day bounds match chrono's calendar.
static_assert(kMinDay == std::chrono::sys_days{std::chrono::year{kMinYear} / 1 / 1}.time_since_epoch().count());
static_assert(kMaxDay == std::chrono::sys_days{std::chrono::year{kMaxYear} / 12 / 31}.time_since_epoch().count());

// Example: a = -1, b = 86400 gives q = 0 with a nonzero remainder and differing signs, so q
// becomes -1.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// From the remainder, not from a - floor_div(a, b) * b: that product leaves the
// 64-bit range for values near the ends (the earliest datetime64 tick counts).
int64_t floor_mod(int64_t a, int64_t b) {
  const int64_t r = a % b;
  return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

int64_t UtcDateTime::days_from_civil(int32_t year, uint32_t month, uint32_t day) {
  using namespace std::chrono;
  const sys_days d{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  return d.time_since_epoch().count();
}

int64_t UtcDateTime::days() const { return floor_div(secs, kSecsPerDay); }
// With secs = -1, days() is -1 and seconds_of_day() is 86399, which civil() reads as 1969-12-31
// 23:59:59.
uint32_t UtcDateTime::seconds_of_day() const { return static_cast<uint32_t>(floor_mod(secs, kSecsPerDay)); }

CivilFields UtcDateTime::civil() const {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{std::chrono::days{days()}}};
  const uint32_t sod = seconds_of_day();
  return CivilFields{int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                     sod / 3600, (sod / 60) % 60, sod % 60, nanos};
}

// nanos is unsigned, so dividing it truncates downward: secs = -1 with nanos = 500'000'000 gives
// -500.
int64_t UtcDateTime::to_unix_ms() const { return secs * 1000 + static_cast<int64_t>(nanos / 1'000'000); }

std::string UtcDateTime::text() const {
  const CivilFields c = civil();
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u", c.year, c.month, c.day, c.hour,
                        c.minute, c.second);
  if (nanos == 0) {
  } else if (nanos % 1'000'000 == 0) {
    n += std::snprintf(buf + n, sizeof buf - n, ".%03u", nanos / 1'000'000);
  } else if (nanos % 1000 == 0) {
    n += std::snprintf(buf + n, sizeof buf - n, ".%06u", nanos / 1000);
  } else {
    n += std::snprintf(buf + n, sizeof buf - n, ".%09u", nanos);
  }
  buf[n++] = 'Z';
  return std::string(buf, n);
}

}  // namespace kv
