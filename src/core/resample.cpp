/*
 * Merges OHLCV bars into larger bars in one of three ways, with resample_bars choosing among them.
 * Ticks and Ranges group a fixed number of consecutive bars. With UTC alignment, each bar joins
 * the calendar bucket that holds its open time. Those buckets are years and months counted from
 * 1970, weeks from Monday, days, and hours, minutes or seconds that restart with each enclosing
 * day, hour or minute; bucket_start finds a bucket's start and next_bucket_start its end.
 * Otherwise, windows of the timeframe's duration open at each group's first bar. Bars are merged
 * in input order through OhlcvBar::fold. Instants out of range throw Overflow errors, and bars
 * without an open time throw Value errors.
 */
#include "core/resample.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/error.hpp"

namespace kv {

namespace {

using Unit = Timeframe::Unit;

constexpr const char* kNoOpenTime = "Bar must have an open time";
constexpr const char* kOutOfRange = "Resampled time is out of range";

// Every instant a resampled bar carries must cross back into Python, so the
// calendar arithmetic keeps to the years of its datetime. Their first and
// last month, counted from January 1970:
constexpr int64_t kMinMonth = 12 * (int64_t{kMinYear} - 1970);
// The + 11 makes the last month December of kMaxYear.
constexpr int64_t kMaxMonth = 12 * (int64_t{kMaxYear} - 1970) + 11;
// Monday 1970-01-05, the first day of week 0.
constexpr int64_t kFirstMondayDay = 4;

[[noreturn]] void fail_out_of_range() { fail(ErrKind::Overflow, kOutOfRange); }

[[noreturn]] void fail_duration(const Timeframe& tf) {
  fail(ErrKind::Overflow, "Duration of " + tf.variant_text() + " is out of range");
}

// Taking 128-bit seconds lets callers add spans without overflow before this range check.
UtcDateTime checked_instant(__int128 secs, uint32_t nanos) {
  if (secs < kMinSecs || secs > kMaxSecs) fail_out_of_range();
  return UtcDateTime{static_cast<int64_t>(secs), nanos};
}

UtcDateTime start_of_day(__int128 day) {
  if (day < kMinDay || day > kMaxDay) fail_out_of_range();
  return UtcDateTime{static_cast<int64_t>(day) * UtcDateTime::kSecsPerDay, 0};
}

// a mod n, rounded toward minus infinity, for any signed a and any n >= 1; the
// whole 64-bit count takes part, so no count wraps to a divisor of zero.
uint64_t floor_mod_count(int64_t a, uint64_t n) {
  // Avoids signed % with an n that may exceed INT64_MAX. For a = -1 and n = 3: below = 0, result
  // 2. For a = -3: below = 2, result 0.
  if (a >= 0) return static_cast<uint64_t>(a) % n;
  const uint64_t below = static_cast<uint64_t>(-(a + 1)) % n;  // -(a + 1) cannot overflow
  return n - 1 - below;
}

// The first of the n-unit buckets counted from the epoch that holds unit k.
__int128 first_of_bucket(int64_t k, uint64_t n) { return static_cast<__int128>(k) - floor_mod_count(k, n); }

int64_t months_since_epoch(const std::chrono::year_month_day& ymd) {
  // March 1969 gives 12 × (-1) + 2 = -10.
  return 12 * (static_cast<int64_t>(int(ymd.year())) - 1970) + (unsigned(ymd.month()) - 1);
}

UtcDateTime start_of_month(__int128 month_index) {
  if (month_index < kMinMonth || month_index > kMaxMonth) fail_out_of_range();
  const int64_t k = static_cast<int64_t>(month_index);
  // Floor division maps negative indexes back correctly: -10 gives year 1969, month 3.
  const auto year = static_cast<int32_t>(1970 + floor_div(k, 12));
  const auto month = static_cast<uint32_t>(floor_mod(k, 12) + 1);
  return start_of_day(UtcDateTime::days_from_civil(year, month, 1));
}

std::chrono::year_month_day civil_date(const UtcDateTime& t) {
  return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{t.days()}}};
}

// Days(n) and Hours(n) groups close n units after their bucket start; other
// aligned groups keep their merged close time.
std::optional<int64_t> aligned_close_span(const Timeframe& tf) {
  if (tf.unit != Unit::Days && tf.unit != Unit::Hours) return std::nullopt;
  // Hours(4) gives 14400 seconds.
  const __int128 span = static_cast<__int128>(tf.count) * Timeframe::unit_seconds(tf.unit);
  if (span > kMaxDurationSecs) fail_duration(tf);
  return static_cast<int64_t>(span);
}

}  // namespace

UtcDateTime bucket_start(const UtcDateTime& t, const Timeframe& tf) {
  // An unknown unit leaves the time unchanged, so each distinct open time is its own bucket.
  if (tf.unit == Unit::Unknown) return t;
  if (tf.unit == Unit::Ticks || tf.unit == Unit::Ranges)
    fail(ErrKind::Value, tf.variant_text() + " has no calendar bucket");
  const uint64_t n = tf.count;
  if (n == 0) fail(ErrKind::Value, "Cannot align bars to " + tf.variant_text() + ": the count must be at least 1");

  const int64_t secs_of_day = t.seconds_of_day();
  const int64_t midnight = t.secs - secs_of_day;
  switch (tf.unit) {
    case Unit::Years: {
      const int year = int(civil_date(t).year());
      // Years are bucketed from 1970: Years(5) puts 2023 at 53 mod 5 = 3 years in, so its bucket
      // starts in 2020.
      const __int128 start_year = static_cast<__int128>(year) - floor_mod_count(int64_t{year} - 1970, n);
      if (start_year < kMinYear || start_year > kMaxYear) fail_out_of_range();
      return start_of_day(UtcDateTime::days_from_civil(static_cast<int32_t>(start_year), 1, 1));
    }
    case Unit::Months:
      return start_of_month(first_of_bucket(months_since_epoch(civil_date(t)), n));
    case Unit::Weeks: {
      // Days before the first Monday fall into negative weeks. Day 3 is week -1, which starts on
      // day -3.
      const int64_t week = floor_div(t.days() - kFirstMondayDay, 7);
      return start_of_day(kFirstMondayDay + 7 * first_of_bucket(week, n));
    }
    case Unit::Days:
      return start_of_day(first_of_bucket(t.days(), n));
    // Clock units restart with each day, hour or minute, so their counts stay small.
    case Unit::Hours: {
      const uint64_t h = static_cast<uint64_t>(secs_of_day / 3600);
      // The bucket is cut off at midnight: Hours(5) starts buckets at 0, 5, 10, 15 and 20, and the
      // last one covers only four hours. A count above 24 puts every hour at midnight.
      return checked_instant(midnight + static_cast<int64_t>(h - h % n) * 3600, 0);
    }
    case Unit::Minutes: {
      const uint64_t m = static_cast<uint64_t>(secs_of_day / 60 % 60);
      const int64_t hour_start = t.secs - secs_of_day % 3600;
      return checked_instant(hour_start + static_cast<int64_t>(m - m % n) * 60, 0);
    }
    case Unit::Seconds: {
      const uint64_t s = static_cast<uint64_t>(secs_of_day % 60);
      const int64_t minute_start = t.secs - secs_of_day % 60;
      return checked_instant(minute_start + static_cast<int64_t>(s - s % n), 0);
    }
    default:
      fail_runtime("unreachable time frame unit");
  }
}

std::optional<UtcDateTime> next_bucket_start(const UtcDateTime& start, const Timeframe& tf) {
  const uint64_t n = tf.count;
  const int64_t secs_of_day = start.seconds_of_day();
  const int64_t midnight = start.secs - secs_of_day;
  // A clock bucket ends at the next multiple of n or with its enclosing day, hour or minute.
  auto clock_end = [&](int64_t enclosing_start, int64_t offset_units, int64_t units_per_enclosing,
                       int64_t unit_secs) -> std::optional<UtcDateTime> {
    // The end is capped at the enclosing unit, matching bucket_start's restart. Hours(5) from
    // 20:00 gives 20 + 5 = 25, capped to 24, so the end is the next midnight.
    const __int128 end_units = std::min<__int128>(static_cast<__int128>(offset_units) + n, units_per_enclosing);
    const __int128 end = enclosing_start + end_units * unit_secs;
    // No end fits in range, so the caller treats the bucket as open-ended.
    if (end > kMaxSecs) return std::nullopt;
    return UtcDateTime{static_cast<int64_t>(end), 0};
  };
  auto day_start = [](__int128 day) -> std::optional<UtcDateTime> {
    if (day > kMaxDay) return std::nullopt;
    return UtcDateTime{static_cast<int64_t>(day) * UtcDateTime::kSecsPerDay, 0};
  };
  switch (tf.unit) {
    case Unit::Years: {
      // start is a bucket start, so adding n years from its own year reaches the next bucket's
      // first of January.
      const __int128 year = static_cast<__int128>(int(civil_date(start).year())) + n;
      if (year > kMaxYear) return std::nullopt;
      return UtcDateTime{UtcDateTime::days_from_civil(static_cast<int32_t>(year), 1, 1) * UtcDateTime::kSecsPerDay, 0};
    }
    case Unit::Months: {
      const __int128 month = static_cast<__int128>(months_since_epoch(civil_date(start))) + n;
      if (month > kMaxMonth) return std::nullopt;
      return start_of_month(month);
    }
    case Unit::Weeks: return day_start(static_cast<__int128>(start.days()) + static_cast<__int128>(n) * 7);
    case Unit::Days: return day_start(static_cast<__int128>(start.days()) + n);
    case Unit::Hours: return clock_end(midnight, secs_of_day / 3600, 24, 3600);
    case Unit::Minutes: return clock_end(start.secs - secs_of_day % 3600, secs_of_day / 60 % 60, 60, 60);
    case Unit::Seconds: return clock_end(start.secs - secs_of_day % 60, secs_of_day % 60, 60, 1);
    // Unknown units have no next bucket.
    default: return std::nullopt;
  }
}

std::vector<OhlcvBar> resample_by_count(const std::vector<OhlcvBar>& bars, uint64_t n) {
  // A count of 0 returns the bars unchanged.
  if (n == 0) return bars;
  std::vector<OhlcvBar> out;
  // Reserves the rounded-up number of groups: 5 bars with n = 2 give 3, and the last one holds a
  // single bar.
  out.reserve(bars.size() / n + (bars.size() % n != 0));
  OhlcvBar group;
  uint64_t held = 0;
  for (const OhlcvBar& bar : bars) {
    if (held == 0) {
      group = bar;
    } else {
      group.fold(bar);
    }
    if (++held == n) {
      out.push_back(group);
      held = 0;
    }
  }
  // A trailing partial group is kept rather than dropped.
  if (held > 0) out.push_back(group);
  return out;
}

std::vector<OhlcvBar> resample_by_duration(const std::vector<OhlcvBar>& bars, int64_t duration_secs) {
  std::vector<OhlcvBar> out;
  if (bars.empty()) return out;
  if (!bars.front().open_time) fail(ErrKind::Value, kNoOpenTime);
  OhlcvBar group = bars.front();
  UtcDateTime start = *group.open_time;
  // The window's end is needed only once a following bar is compared with it.
  UtcDateTime end;
  bool end_known = false;
  for (size_t i = 1; i < bars.size(); ++i) {
    const OhlcvBar& bar = bars[i];
    if (!bar.open_time) fail(ErrKind::Value, kNoOpenTime);
    if (!end_known) {
      end = checked_instant(static_cast<__int128>(start.secs) + duration_secs, start.nanos);
      end_known = true;
    }
    // A window of 60 seconds with open times 0, 30, 70 and 100 gives [0, 30] and [70, 100]. The
    // second window opens at the bar's own time, not at 60.
    if (*bar.open_time < end) {
      group.fold(bar);
    } else {
      out.push_back(group);
      group = bar;
      start = *bar.open_time;
      end_known = false;
    }
  }
  out.push_back(group);
  return out;
}

std::vector<OhlcvBar> resample_aligned(const std::vector<OhlcvBar>& bars, const Timeframe& tf) {
  std::vector<OhlcvBar> out;
  if (bars.empty()) return out;
  if (tf.unit != Unit::Unknown && tf.count == 0)
    fail(ErrKind::Value, "Cannot align bars to " + tf.variant_text() + ": the count must be at least 1");
  // Computed once, which also rejects an overflowing span before any bar is read.
  const std::optional<int64_t> close_span = aligned_close_span(tf);

  OhlcvBar group;
  UtcDateTime group_start;
  // Bars of sorted input mostly fall into the open group's bucket, which a
  // comparison with its end tells without working out their bucket start.
  UtcDateTime group_end;
  bool have_group = false;
  auto finish = [&] {
    // Days and Hours groups close one span after their bucket start, not at the last merged bar's
    // close.
    if (close_span) group.close_time = checked_instant(static_cast<__int128>(group_start.secs) + *close_span, 0);
    out.push_back(group);
  };
  for (const OhlcvBar& bar : bars) {
    if (!bar.open_time) fail(ErrKind::Value, kNoOpenTime);
    const UtcDateTime& t = *bar.open_time;
    if (have_group && group_start <= t && t < group_end) {
      group.fold(bar);
      continue;
    }
    const UtcDateTime start = bucket_start(t, tf);
    // Catches bars the range test misses. With an unknown unit, group_end equals group_start, so
    // bars with equal open times merge here. A bar from an earlier bucket opens a new group and
    // never rejoins an older one.
    if (have_group && start == group_start) {
      group.fold(bar);
      continue;
    }
    if (have_group) finish();
    group = bar;
    // The merged bar opens at its bucket start, not at its first bar's time.
    group.open_time = start;
    group_start = start;
    const std::optional<UtcDateTime> end = next_bucket_start(start, tf);
    // A bucket with no representable end reaches past kMaxSecs, so every later in-range instant
    // falls inside it.
    group_end = end ? *end : (tf.unit == Unit::Unknown ? start : UtcDateTime{kMaxSecs + 1, 0});
    have_group = true;
  }
  // Reached only with at least one bar, so there is always a group to finish.
  finish();
  return out;
}

std::vector<OhlcvBar> resample_bars(const std::vector<OhlcvBar>& bars, const Timeframe& tf, bool align_utc) {
  // Count-based timeframes ignore align_utc.
  if (tf.unit == Unit::Ticks || tf.unit == Unit::Ranges) return resample_by_count(bars, tf.count);
  if (align_utc) return resample_aligned(bars, tf);
  // An unknown unit is rejected only here: aligned resampling accepts it and merges equal open
  // times instead.
  if (tf.unit == Unit::Unknown) fail(ErrKind::Value, "Unknown timeframe");
  const std::optional<int64_t> duration = tf.duration_seconds();
  if (!duration) fail_duration(tf);
  return resample_by_duration(bars, *duration);
}

}  // namespace kv
