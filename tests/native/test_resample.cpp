/*
 * Tests the resampling of OHLCV bars. bucket_start maps an instant to the start of its UTC bucket
 * for each Timeframe unit; it floors before 1970, uses the whole 64-bit count, and fails for a
 * zero count or a start outside the calendar. next_bucket_start gives the following bucket.
 * resample_bars works in three modes: count units group runs of n bars; with align false,
 * fixed-length windows open at each group's first bar; with align true, consecutive bars of one
 * bucket merge. resample_by_count's folds are checked against OhlcvBar::merge. Failures are
 * checked by ErrKind and a piece of the message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/resample.hpp"
#include "support.hpp"

using namespace kv;
using Unit = Timeframe::Unit;

namespace {

// A count of 2^32 has all low 32 bits zero, so a count cut to 32 bits would become 0, and 2^32+n
// would act like n. Cases built on it catch such narrowing.
constexpr uint64_t k2p32 = uint64_t{1} << 32;
constexpr uint64_t kMaxCount = UINT64_MAX;

using test::instant_of;
using test::bar;

// Absent times print as "None", so expected lists can hold missing times.
std::string text(const std::optional<UtcDateTime>& t) { return t ? t->text() : "None"; }

// A bar that opens at `open_time` and closes `minutes` later, figures from `base`.
OhlcvBar bar_at(const std::string& open_time, int64_t minutes = 1, double base = 1.0) {
  // Bars have high base+1, low base-1, close base+0.5 and volume 1, so a merged volume counts its
  // bars. For example, base 10 gives 10, 11, 9 and 10.5.
  OhlcvBar b;
  b.open_time = instant_of(open_time);
  // The close keeps the open's nanoseconds, so a bar opening at 10:44:59.5 closes 60 minutes later
  // at 11:44:59.5.
  b.close_time = UtcDateTime{b.open_time->secs + minutes * 60, b.open_time->nanos};
  b.open = base, b.high = base + 1, b.low = base - 1, b.close = base + 0.5, b.volume = 1.0;
  return b;
}

std::vector<std::string> open_times(const std::vector<OhlcvBar>& bars) {
  std::vector<std::string> out;
  for (const auto& b : bars) out.push_back(text(b.open_time));
  return out;
}

std::vector<std::string> close_times(const std::vector<OhlcvBar>& bars) {
  std::vector<std::string> out;
  for (const auto& b : bars) out.push_back(text(b.close_time));
  return out;
}

// Bars are compared through their text form, so every field the text shows is checked at once.
void expect_same_bar(const OhlcvBar& a, const OhlcvBar& b) {
  EXPECT_EQ(a.text(), b.text());
}

// Passes only if f throws kv::Error with the given kind and a message containing message_part. If
// nothing is thrown the test is failed, and other exception types are not caught here.
template <class F>
void expect_error(F&& f, ErrKind kind, const std::string& message_part) {
  try {
    f();
    ADD_FAILURE() << "expected an error containing \"" << message_part << "\"";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), kind) << e.message();
    EXPECT_NE(e.message().find(message_part), std::string::npos) << e.message();
  }
}

}  // namespace

// ---------------------------------------------------------------- bucket starts

struct BucketCase {
  Timeframe tf;
  const char* instant;
  const char* start;
};

class BucketStart : public ::testing::TestWithParam<BucketCase> {};

// Expected starts carry a trailing Z, which is how text() writes UTC instants.
TEST_P(BucketStart, MapsInstantToItsBucket) {
  const BucketCase& c = GetParam();
  EXPECT_EQ(bucket_start(instant_of(c.instant), c.tf).text(), c.start) << c.tf.variant_text() << " " << c.instant;
}

// Year buckets are counted from 1970. Two-year buckets start on even years, so 2025 maps to 2024
// and 2026 to itself. Four-year buckets put 2000 in 1998 (1970+28). Before 1970 the count floors:
// 1966 with three-year buckets falls in 1964, and 1900 with 100-year buckets in 1870. Counts of
// 2^32 and 2^32+2 both give 1970; a 32-bit cut would make the latter two years.
INSTANTIATE_TEST_SUITE_P(
    Years, BucketStart,
    ::testing::Values(BucketCase{{Unit::Years, 1}, "2024-07-15T12:34:56.789", "2024-01-01T00:00:00Z"},
                      BucketCase{{Unit::Years, 2}, "2024-03-01T00:00:00", "2024-01-01T00:00:00Z"},
                      BucketCase{{Unit::Years, 2}, "2025-12-31T23:59:59.999999999", "2024-01-01T00:00:00Z"},
                      BucketCase{{Unit::Years, 2}, "2026-01-01T00:00:00", "2026-01-01T00:00:00Z"},
                      BucketCase{{Unit::Years, 4}, "2000-02-29T12:00:00", "1998-01-01T00:00:00Z"},
                      // Before 1970 the bucket still starts at or before the bar.
                      BucketCase{{Unit::Years, 2}, "1969-06-01T00:00:00", "1968-01-01T00:00:00Z"},
                      BucketCase{{Unit::Years, 3}, "1967-05-05T00:00:00", "1967-01-01T00:00:00Z"},
                      BucketCase{{Unit::Years, 3}, "1966-12-31T23:00:00", "1964-01-01T00:00:00Z"},
                      BucketCase{{Unit::Years, 100}, "1900-01-01T00:00:00", "1870-01-01T00:00:00Z"},
                      // The whole count takes part: 2^32 is no divisor of zero.
                      BucketCase{{Unit::Years, k2p32}, "2024-05-01T00:00:00", "1970-01-01T00:00:00Z"},
                      BucketCase{{Unit::Years, k2p32 + 2}, "2024-05-01T00:00:00", "1970-01-01T00:00:00Z"}));

// Months are counted from January 1970. With 5, March 1971 is month 14, which floors to 10,
// November 1970. With 7, January 1969 is month -12, which floors to -14, November 1968.
INSTANTIATE_TEST_SUITE_P(
    Months, BucketStart,
    ::testing::Values(BucketCase{{Unit::Months, 1}, "2024-02-29T23:59:59.999", "2024-02-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 1}, "2023-02-28T23:59:59", "2023-02-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 1}, "2024-03-01T00:00:00", "2024-03-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 3}, "2024-01-01T00:00:00", "2024-01-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 3}, "2024-03-31T23:59:59", "2024-01-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 3}, "2024-04-01T00:00:00", "2024-04-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 3}, "2024-06-30T12:00:00", "2024-04-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 12}, "2023-12-31T23:59:59", "2023-01-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 5}, "1971-03-15T00:00:00", "1970-11-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 2}, "1969-12-15T00:00:00", "1969-11-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 3}, "1969-01-10T00:00:00", "1969-01-01T00:00:00Z"},
                      BucketCase{{Unit::Months, 7}, "1969-01-10T00:00:00", "1968-11-01T00:00:00Z"},
                      BucketCase{{Unit::Months, k2p32}, "2024-05-01T00:00:00", "1970-01-01T00:00:00Z"}));

// Weeks start on Monday, and the two-week grid holds 1970-01-05 and 1969-12-22. A Sunday belongs
// to the week that began six days earlier. With 2^32 weeks, a 2024 instant still lies in the
// bucket starting 1970-01-05.
INSTANTIATE_TEST_SUITE_P(
    Weeks, BucketStart,
    ::testing::Values(BucketCase{{Unit::Weeks, 1}, "2024-03-10T18:00:00", "2024-03-04T00:00:00Z"},  // a Sunday
                      BucketCase{{Unit::Weeks, 1}, "2024-03-11T00:00:00", "2024-03-11T00:00:00Z"},  // a Monday
                      BucketCase{{Unit::Weeks, 1}, "2024-03-10T23:59:59.999999999", "2024-03-04T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 1}, "2024-02-29T12:00:00", "2024-02-26T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 1}, "2025-01-01T00:00:00", "2024-12-30T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 2}, "2024-03-04T00:00:00", "2024-03-04T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 2}, "2024-03-11T00:00:00", "2024-03-04T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 2}, "1970-01-05T00:00:00", "1970-01-05T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 2}, "1970-01-12T00:00:00", "1970-01-05T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 2}, "1970-01-19T00:00:00", "1970-01-19T00:00:00Z"},
                      // The first days of 1970 belong to a week that began in 1969.
                      BucketCase{{Unit::Weeks, 1}, "1970-01-01T00:00:00", "1969-12-29T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 2}, "1970-01-01T00:00:00", "1969-12-22T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 2}, "1970-01-04T23:59:59", "1969-12-22T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 3}, "1969-12-28T00:00:00", "1969-12-15T00:00:00Z"},
                      BucketCase{{Unit::Weeks, 2}, "1900-03-01T00:00:00", "1900-02-19T00:00:00Z"},
                      BucketCase{{Unit::Weeks, k2p32}, "2024-03-10T00:00:00", "1970-01-05T00:00:00Z"}));

// Day buckets are counted from 1970-01-01. With 3, 2024-03-01 falls in the bucket starting on the
// leap day. With 2, 1969-12-31 is day -1, which floors to -2, 1969-12-30. The cases also reach the
// first and last days of the calendar.
INSTANTIATE_TEST_SUITE_P(
    Days, BucketStart,
    ::testing::Values(BucketCase{{Unit::Days, 1}, "2024-02-29T13:00:00", "2024-02-29T00:00:00Z"},
                      BucketCase{{Unit::Days, 1}, "2024-12-31T23:59:59.5", "2024-12-31T00:00:00Z"},
                      BucketCase{{Unit::Days, 2}, "1970-01-02T10:00:00", "1970-01-01T00:00:00Z"},
                      BucketCase{{Unit::Days, 2}, "1970-01-03T00:00:00", "1970-01-03T00:00:00Z"},
                      BucketCase{{Unit::Days, 3}, "2024-03-01T00:00:00", "2024-02-29T00:00:00Z"},
                      BucketCase{{Unit::Days, 7}, "2000-02-29T00:00:00", "2000-02-24T00:00:00Z"},
                      BucketCase{{Unit::Days, 2}, "1969-12-31T12:00:00", "1969-12-30T00:00:00Z"},
                      BucketCase{{Unit::Days, 1}, "1969-12-31T23:59:59.999", "1969-12-31T00:00:00Z"},
                      BucketCase{{Unit::Days, 5}, "1900-02-28T06:00:00", "1900-02-27T00:00:00Z"},
                      BucketCase{{Unit::Days, 1}, "0001-01-01T05:00:00", "0001-01-01T00:00:00Z"},
                      BucketCase{{Unit::Days, 1}, "9999-12-31T23:59:59.999999", "9999-12-31T00:00:00Z"},
                      BucketCase{{Unit::Days, k2p32}, "2024-03-01T00:00:00", "1970-01-01T00:00:00Z"}));

// Hour buckets restart at each midnight: five-hour buckets start at 0, 5, 10, 15 and 20. Any count
// of 24 or more, including 2^32+5 and the largest count, gives midnight of the instant's day.
INSTANTIATE_TEST_SUITE_P(
    Hours, BucketStart,
    ::testing::Values(BucketCase{{Unit::Hours, 1}, "2024-03-01T10:59:59.999", "2024-03-01T10:00:00Z"},
                      BucketCase{{Unit::Hours, 5}, "2024-03-01T23:30:00", "2024-03-01T20:00:00Z"},
                      BucketCase{{Unit::Hours, 5}, "2024-03-01T04:59:59", "2024-03-01T00:00:00Z"},
                      BucketCase{{Unit::Hours, 5}, "2024-03-01T05:00:00", "2024-03-01T05:00:00Z"},
                      BucketCase{{Unit::Hours, 7}, "2024-03-01T21:15:00", "2024-03-01T21:00:00Z"},
                      BucketCase{{Unit::Hours, 24}, "2024-02-29T13:00:00", "2024-02-29T00:00:00Z"},
                      BucketCase{{Unit::Hours, 100}, "2024-02-29T13:00:00", "2024-02-29T00:00:00Z"},
                      BucketCase{{Unit::Hours, 3}, "1969-12-31T23:30:00", "1969-12-31T21:00:00Z"},
                      BucketCase{{Unit::Hours, k2p32}, "2024-03-01T13:00:00", "2024-03-01T00:00:00Z"},
                      // Low 32 bits of 5 must not make this a five-hour bucket.
                      BucketCase{{Unit::Hours, k2p32 + 5}, "2024-03-01T13:00:00", "2024-03-01T00:00:00Z"},
                      BucketCase{{Unit::Hours, kMaxCount}, "2024-03-01T13:00:00", "2024-03-01T00:00:00Z"}));

// Minute buckets restart at each hour: 10:59 with 7 gives 10:56, not a grid from midnight. A count
// of 2^32+7 gives the top of the hour.
INSTANTIATE_TEST_SUITE_P(
    Minutes, BucketStart,
    ::testing::Values(BucketCase{{Unit::Minutes, 15}, "2024-03-01T10:44:59.5", "2024-03-01T10:30:00Z"},
                      BucketCase{{Unit::Minutes, 15}, "2024-03-01T10:45:00", "2024-03-01T10:45:00Z"},
                      BucketCase{{Unit::Minutes, 7}, "2024-03-01T10:59:00", "2024-03-01T10:56:00Z"},
                      BucketCase{{Unit::Minutes, 60}, "2024-03-01T10:44:00", "2024-03-01T10:00:00Z"},
                      BucketCase{{Unit::Minutes, 5}, "1969-07-20T20:17:40", "1969-07-20T20:15:00Z"},
                      BucketCase{{Unit::Minutes, k2p32 + 7}, "2024-03-01T10:59:00", "2024-03-01T10:00:00Z"}));

// Second buckets restart at each minute; 23:59:59.5 with 2 floors to 23:59:58.
INSTANTIATE_TEST_SUITE_P(
    Seconds, BucketStart,
    ::testing::Values(BucketCase{{Unit::Seconds, 1}, "2024-03-01T12:00:00.7", "2024-03-01T12:00:00Z"},
                      BucketCase{{Unit::Seconds, 10}, "2024-03-01T10:00:59.999", "2024-03-01T10:00:50Z"},
                      BucketCase{{Unit::Seconds, 60}, "2024-03-01T10:00:59", "2024-03-01T10:00:00Z"},
                      BucketCase{{Unit::Seconds, 2}, "1969-12-31T23:59:59.5", "1969-12-31T23:59:58Z"},
                      BucketCase{{Unit::Seconds, kMaxCount}, "2024-03-01T10:00:59", "2024-03-01T10:00:00Z"}));

// The unknown timeframe leaves the instant unchanged, nanoseconds included.
INSTANTIATE_TEST_SUITE_P(
    Unknown, BucketStart,
    ::testing::Values(BucketCase{Timeframe::unknown(), "2024-03-01T10:00:59.123456789",
                                 "2024-03-01T10:00:59.123456789Z"}));

// Over two years around the epoch, every bucket start is at or before its
// instant and is its own bucket start, and the next bucket start is after the
// instant and right after the bucket's last instant. This is where truncating
// division went wrong.
TEST(BucketStart, NeverAfterTheInstantAroundTheEpoch) {
  const UtcDateTime from = instant_of("1968-12-25T00:00:00");
  const UtcDateTime to = instant_of("1971-01-10T00:00:00");
  for (Unit u : {Unit::Years, Unit::Months, Unit::Weeks, Unit::Days, Unit::Hours, Unit::Minutes, Unit::Seconds}) {
    for (uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{5}, uint64_t{7}, uint64_t{13}, uint64_t{25},
                       uint64_t{61}, k2p32 + 1}) {
      // Huge epoch-counted buckets reach beyond the calendar; the failure table covers them.
      const bool clock_unit = u == Unit::Hours || u == Unit::Minutes || u == Unit::Seconds;
      // Counts above 61 for calendar units are skipped because their buckets would reach outside
      // the calendar for these instants.
      if (n > 61 && !clock_unit) continue;
      const Timeframe tf{u, n};
      // Steps of 5 h 17 min over about two years, starting at a quarter second, land at many
      // offsets inside buckets of every unit, on both sides of the epoch.
      for (int64_t s = from.secs; s < to.secs; s += 5 * 3600 + 17 * 60) {
        const UtcDateTime t{s, 250'000'000};
        // Each check fails the test at once with the timeframe and instant, since later checks
        // build on b and e.
        const UtcDateTime b = bucket_start(t, tf);
        ASSERT_LE(b, t) << tf.variant_text() << " " << t.text();
        ASSERT_EQ(bucket_start(b, tf), b) << tf.variant_text() << " " << t.text();
        const UtcDateTime e = next_bucket_start(b, tf).value();
        ASSERT_LT(t, e) << tf.variant_text() << " " << t.text();
        ASSERT_EQ(bucket_start(e, tf), e) << tf.variant_text() << " " << t.text();
        // The last instant of the bucket is one nanosecond before e, borrowing a second when
        // e.nanos is 0.
        const UtcDateTime last = e.nanos == 0 ? UtcDateTime{e.secs - 1, 999'999'999} : UtcDateTime{e.secs, e.nanos - 1};
        ASSERT_EQ(bucket_start(last, tf), b) << tf.variant_text() << " " << t.text();
      }
    }
  }
}

struct BucketFailure {
  Timeframe tf;
  const char* instant;
  ErrKind kind;
  const char* message_part;
};

class BucketStartFails : public ::testing::TestWithParam<BucketFailure> {};

// Only bucket_start is called; its result is discarded, since the call is expected to throw.
TEST_P(BucketStartFails, WithAClearError) {
  const BucketFailure& c = GetParam();
  expect_error([&] { bucket_start(instant_of(c.instant), c.tf); }, c.kind, c.message_part);
}

// A zero count is a Value error whose message names the timeframe, as in "Days(0)", and says the
// count must be at least 1. The remaining cases are Overflow. Three-day and five-week grids put
// the start for 0001-01-01 before the year 1. A bucket of 2^32 days or of the largest count of a
// calendar unit, taken from before 1970, starts far outside the calendar.
INSTANTIATE_TEST_SUITE_P(
    Cases, BucketStartFails,
    ::testing::Values(
        BucketFailure{{Unit::Days, 0}, "2024-03-01T00:00:00", ErrKind::Value, "Cannot align bars to Days(0)"},
        BucketFailure{{Unit::Hours, 0}, "2024-03-01T00:00:00", ErrKind::Value, "the count must be at least 1"},
        BucketFailure{{Unit::Years, 0}, "2024-03-01T00:00:00", ErrKind::Value, "Years(0)"},
        BucketFailure{{Unit::Seconds, 0}, "2024-03-01T00:00:00", ErrKind::Value, "Seconds(0)"},
        // Buckets that would start before the year 1.
        BucketFailure{{Unit::Days, 3}, "0001-01-01T00:00:00", ErrKind::Overflow, "Resampled time is out of range"},
        BucketFailure{{Unit::Weeks, 5}, "0001-01-01T00:00:00", ErrKind::Overflow, "out of range"},
        BucketFailure{{Unit::Days, k2p32}, "1969-12-31T00:00:00", ErrKind::Overflow, "out of range"},
        BucketFailure{{Unit::Years, kMaxCount}, "1969-12-31T00:00:00", ErrKind::Overflow, "out of range"},
        BucketFailure{{Unit::Months, kMaxCount}, "1969-12-31T00:00:00", ErrKind::Overflow, "out of range"},
        BucketFailure{{Unit::Weeks, kMaxCount}, "1969-12-31T00:00:00", ErrKind::Overflow, "out of range"}));

// ---------------------------------------------------------------- by count

TEST(ResampleByCount, ZeroAndOneCopyTheBars) {
  // Counts 0 and 1 give every bar back unchanged, the default bar included.
  const std::vector<OhlcvBar> bars = {bar_at("2024-01-01T00:00:00", 1, 1.0), bar_at("2024-01-01T00:01:00", 1, 2.0),
                                      OhlcvBar{}};
  for (uint64_t n : {uint64_t{0}, uint64_t{1}}) {
    const auto out = resample_bars(bars, {Unit::Ticks, n}, false);
    ASSERT_EQ(out.size(), bars.size());
    for (size_t i = 0; i < bars.size(); ++i) expect_same_bar(out[i], bars[i]);
  }
}

// Five bars in runs of 2 make groups of 2, 2 and 1. The first group takes its open, 10, from the
// first bar and its close, 11.5, from the second (11+0.5). Its high is 12, its low 9 and its
// volume 2. The single last bar comes through as it is.
TEST(ResampleByCount, RunsOfNWithAShorterLastRun) {
  std::vector<OhlcvBar> bars;
  for (int i = 0; i < 5; ++i)
    bars.push_back(bar_at("2024-01-01T00:0" + std::to_string(i) + ":00", 1, 10.0 + i));
  const auto out = resample_bars(bars, {Unit::Ticks, 2}, false);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(open_times(out), (std::vector<std::string>{"2024-01-01T00:00:00Z", "2024-01-01T00:02:00Z",
                                                       "2024-01-01T00:04:00Z"}));
  EXPECT_EQ(close_times(out), (std::vector<std::string>{"2024-01-01T00:02:00Z", "2024-01-01T00:04:00Z",
                                                        "2024-01-01T00:05:00Z"}));
  EXPECT_EQ(out[0].open, 10.0);
  EXPECT_EQ(out[0].close, 11.5);
  EXPECT_EQ(out[0].high, 12.0);
  EXPECT_EQ(out[0].low, 9.0);
  EXPECT_EQ(out[0].volume, 2.0);
  expect_same_bar(out[2], bars[4]);
}

// Ranges and Ticks are grouped by count even with align set: seven bars in threes make 3, 3 and 1.
TEST(ResampleByCount, RangesGroupByCountEvenWhenAligned) {
  std::vector<OhlcvBar> bars;
  for (int i = 0; i < 7; ++i) bars.push_back(bar_at("2024-01-0" + std::to_string(i + 1) + "T00:00:00"));
  EXPECT_EQ(resample_bars(bars, {Unit::Ranges, 3}, true).size(), 3u);
  EXPECT_EQ(resample_bars(bars, {Unit::Ticks, 3}, true).size(), 3u);
}

// A count above the number of bars folds everything into one bar.
TEST(ResampleByCount, HugeCountsMakeOneGroup) {
  std::vector<OhlcvBar> bars = {bar_at("2024-01-01T00:00:00"), bar_at("2024-01-01T00:01:00")};
  for (uint64_t n : {k2p32, kMaxCount}) {
    const auto out = resample_bars(bars, {Unit::Ticks, n}, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].volume, 2.0);
  }
}

// Count grouping needs no times. The merged bar has no open time and takes its open from the
// timeless bar, while the close time comes from the timed one.
TEST(ResampleByCount, AcceptsBarsWithoutTimes) {
  OhlcvBar timeless;
  timeless.open = 7.0;
  timeless.volume = 1.0;
  const std::vector<OhlcvBar> bars = {bar_at("2024-01-01T00:00:00"), timeless};
  const auto out = resample_bars(bars, {Unit::Ticks, 2}, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].open_time);  // an absent open time is the smallest
  EXPECT_EQ(out[0].open, 7.0);
  EXPECT_EQ(text(out[0].close_time), "2024-01-01T00:01:00Z");
}

// Resampling folds bars in place; its groups must be what OhlcvBar::merge gives.
TEST(ResampleFold, AgreesWithTheMergeRule) {
  // Samples mix NaN prices, missing times and equal times, so every pair, each bar also paired
  // with itself, exercises the tie and absence rules of merge.
  const std::vector<OhlcvBar> samples = {
      bar("2024-01-01T10:00:00", "2024-01-01T11:00:00", 1, 5, 0.5, 2, 10),
      bar("2024-01-01T09:00:00", "2024-01-01T12:00:00", 3, NAN, 0.25, 4, 1),
      bar("2024-01-01T10:00:00", "2024-01-01T11:00:00", 7, 9, NAN, 8, NAN),
      bar("", "2024-01-01T13:00:00", 11, 2, -1, 12, 2),
      bar("2024-01-01T08:00:00", "", 13, NAN, NAN, 14, 3),
      bar("", "", 15, 16, 17, 18, 4),
      OhlcvBar{},
  };
  for (const OhlcvBar& a : samples) {
    for (const OhlcvBar& b : samples) {
      const auto folded = resample_by_count({a, b}, 2);
      ASSERT_EQ(folded.size(), 1u);
      EXPECT_EQ(folded[0].text(), a.merge(b).text()) << "a = " << a.text() << "\nb = " << b.text();
    }
  }
}

TEST(ResampleFold, AnAbsentOpenTimeIsTheSmallest) {
  const OhlcvBar timed = bar("2024-01-01T10:00:00", "2024-01-01T11:00:00", 1, 5, 0.5, 2, 10);
  const OhlcvBar timeless = bar("", "", 3, 4, 0.1, 6, 1);
  // Either order gives the same bar: the timeless bar supplies the open, and the timed bar, whose
  // close time is later than an absent one, supplies the close time and close.
  for (const auto& pair : {std::vector<OhlcvBar>{timed, timeless}, std::vector<OhlcvBar>{timeless, timed}}) {
    const auto out = resample_by_count(pair, 2);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].open_time);
    EXPECT_EQ(out[0].open, 3.0);
    EXPECT_EQ(text(out[0].close_time), "2024-01-01T11:00:00Z");
    EXPECT_EQ(out[0].close, 2.0);
  }
}

// ---------------------------------------------------------------- by duration

struct DurationCase {
  const char* name;
  Timeframe tf;
  std::vector<const char*> opens;
  std::vector<const char*> group_opens;
};

class ResampleByDuration : public ::testing::TestWithParam<DurationCase> {};

// Bars are one minute long; only the groups' open times are compared.
TEST_P(ResampleByDuration, WindowsFromEachGroupsFirstBar) {
  const DurationCase& c = GetParam();
  std::vector<OhlcvBar> bars;
  for (const char* t : c.opens) bars.push_back(bar_at(t));
  std::vector<std::string> expected;
  for (const char* t : c.group_opens) expected.push_back(instant_of(t).text());
  EXPECT_EQ(open_times(resample_bars(bars, c.tf, false)), expected);
}

// A bar joins the current group while its open is before the window end, the group's first bar
// plus the duration. ClockHours: from 10:00 the window ends at 11:00, so 11:00 starts a new group.
// FromFirstBar: from 10:20 it ends at 11:20, so 11:25 starts one. With zero duration the end
// equals the start, so an equal bar splits, but an earlier unsorted one merges. Months count as 30
// days and years as 365: 2024-01-01 plus 365 days is 2024-12-31.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResampleByDuration,
    ::testing::Values(
        DurationCase{"ClockHours",
                     {Unit::Hours, 1},
                     {"2024-01-01T10:00:00", "2024-01-01T10:30:00", "2024-01-01T11:00:00", "2024-01-01T11:59:00"},
                     {"2024-01-01T10:00:00", "2024-01-01T11:00:00"}},
        DurationCase{"FromFirstBar",
                     {Unit::Hours, 1},
                     {"2024-01-01T10:20:00", "2024-01-01T11:10:00", "2024-01-01T11:25:00"},
                     {"2024-01-01T10:20:00", "2024-01-01T11:25:00"}},
        DurationCase{"ZeroSplitsEverySortedBar",
                     {Unit::Seconds, 0},
                     {"2024-01-01T10:00:00", "2024-01-01T10:00:00", "2024-01-01T10:00:01"},
                     {"2024-01-01T10:00:00", "2024-01-01T10:00:00", "2024-01-01T10:00:01"}},
        DurationCase{"ZeroMergesEarlierUnsortedBars",
                     {Unit::Seconds, 0},
                     {"2024-01-01T10:00:05", "2024-01-01T10:00:01", "2024-01-01T10:00:06"},
                     {"2024-01-01T10:00:01", "2024-01-01T10:00:06"}},
        DurationCase{"MonthIsThirtyDays",
                     {Unit::Months, 1},
                     {"2024-02-01T00:00:00", "2024-03-01T23:59:59", "2024-03-02T00:00:00"},
                     {"2024-02-01T00:00:00", "2024-03-02T00:00:00"}},
        DurationCase{"YearIs365DaysAcrossALeapDay",
                     {Unit::Years, 1},
                     {"2024-01-01T00:00:00", "2024-12-30T23:59:59", "2024-12-31T00:00:00"},
                     {"2024-01-01T00:00:00", "2024-12-31T00:00:00"}},
        DurationCase{"WeekBeforeTheEpoch",
                     {Unit::Weeks, 1},
                     {"1969-12-28T00:00:00", "1970-01-03T23:59:59", "1970-01-04T00:00:00"},
                     {"1969-12-28T00:00:00", "1970-01-04T00:00:00"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResampleByDurationRule, StartStaysWhileAnEarlierBarMovesTheOpenBack) {
  // The window opened by the 10:30 bar ends at 11:30. The 10:00 bar moves the open time and open
  // back to itself, and the 11:20 bar still fits; 11:40 starts a new group.
  std::vector<OhlcvBar> bars = {bar_at("2024-01-01T10:30:00", 1, 1.0), bar_at("2024-01-01T10:00:00", 1, 2.0),
                                bar_at("2024-01-01T11:20:00", 1, 3.0), bar_at("2024-01-01T11:40:00", 1, 4.0)};
  const auto out = resample_bars(bars, {Unit::Hours, 1}, false);
  ASSERT_EQ(out.size(), 2u);
  // The window still ends at 11:30, an hour after the group's first bar.
  EXPECT_EQ(text(out[0].open_time), "2024-01-01T10:00:00Z");
  EXPECT_EQ(out[0].open, 2.0);
  // The 11:20 bar closes last, at 11:21, so it supplies the close, 3.5.
  EXPECT_EQ(text(out[0].close_time), "2024-01-01T11:21:00Z");
  EXPECT_EQ(out[0].close, 3.5);
  EXPECT_EQ(text(out[1].open_time), "2024-01-01T11:40:00Z");
}

TEST(ResampleByDurationRule, KeepsTheMergedCloseTime) {
  // The second bar closes at 11:40, after the one-hour window's 11:00 end, and the merged close
  // time keeps it.
  std::vector<OhlcvBar> bars = {bar_at("2024-01-01T10:00:00", 5), bar_at("2024-01-01T10:10:00", 90)};
  const auto out = resample_bars(bars, {Unit::Hours, 1}, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(text(out[0].close_time), "2024-01-01T11:40:00Z");
}

// ---------------------------------------------------------------- aligned

TEST(ResampleAligned, DaysExample) {
  const std::vector<OhlcvBar> bars = {bar("2024-03-01T09:00:00", "2024-03-01T10:00:00", 1, 5, 0.5, 2, 10),
                                      bar("2024-03-01T15:00:00", "2024-03-01T16:00:00", 2, 6, 1.0, 3, 20),
                                      bar("2024-03-02T09:00:00", "2024-03-02T10:00:00", 3, 4, 2.0, 3.5, 5)};
  // Day buckets set the open time to the bucket start and the close time to the next bucket start.
  const auto out = resample_bars(bars, {Unit::Days, 1}, true);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(open_times(out), (std::vector<std::string>{"2024-03-01T00:00:00Z", "2024-03-02T00:00:00Z"}));
  EXPECT_EQ(close_times(out), (std::vector<std::string>{"2024-03-02T00:00:00Z", "2024-03-03T00:00:00Z"}));
  // The open comes from the first bar and the close from the last. High and low are the extremes,
  // 6 and 0.5, and volume is the sum 10+20.
  EXPECT_EQ(out[0].open, 1.0);
  EXPECT_EQ(out[0].close, 3.0);
  EXPECT_EQ(out[0].high, 6.0);
  EXPECT_EQ(out[0].low, 0.5);
  EXPECT_EQ(out[0].volume, 30.0);
}

struct AlignedCase {
  const char* name;
  Timeframe tf;
  std::vector<const char*> opens;
  std::vector<const char*> group_opens;
  // Group close times are compared only when this list is non-empty.
  std::vector<const char*> group_closes;  // empty: not checked
};

class ResampleAlignedTable : public ::testing::TestWithParam<AlignedCase> {};

TEST_P(ResampleAlignedTable, GroupsConsecutiveBarsOfABucket) {
  const AlignedCase& c = GetParam();
  std::vector<OhlcvBar> bars;
  // Every bar lasts 60 minutes, so a merged close time ends an hour after the group's last open.
  for (const char* t : c.opens) bars.push_back(bar_at(t, 60));
  const auto out = resample_bars(bars, c.tf, true);
  std::vector<std::string> opens, closes;
  for (const char* t : c.group_opens) opens.push_back(instant_of(t).text());
  for (const char* t : c.group_closes) closes.push_back(instant_of(t).text());
  EXPECT_EQ(open_times(out), opens);
  if (!closes.empty()) {
    EXPECT_EQ(close_times(out), closes);
  }
}

// Week, Month and Minute cases expect the merged close time, an hour after the last bar, not a
// bucket end. Day cases expect the next bucket start. Hour cases expect the bucket start plus the
// count, even across midnight: 20:00 plus 5 hours closes at 01:00 and 21:00 plus 7 at 04:00.
// Unsorted input merges only consecutive bars of one bucket, so 2024-03-01 appears twice. The
// unknown timeframe merges only neighbours with equal open times.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResampleAlignedTable,
    ::testing::Values(
        AlignedCase{"WeekOfSundayThenMonday",
                    {Unit::Weeks, 1},
                    {"2024-03-10T12:00:00", "2024-03-11T12:00:00"},
                    {"2024-03-04T00:00:00", "2024-03-11T00:00:00"},
                    {"2024-03-10T13:00:00", "2024-03-11T13:00:00"}},
        AlignedCase{"TwoWeeksFromEvenMondays",
                    {Unit::Weeks, 2},
                    {"2024-03-10T12:00:00", "2024-03-11T12:00:00", "2024-03-18T00:00:00"},
                    {"2024-03-04T00:00:00", "2024-03-18T00:00:00"},
                    {}},
        AlignedCase{"Quarters",
                    {Unit::Months, 3},
                    {"2024-01-15T00:00:00", "2024-02-29T00:00:00", "2024-03-31T22:00:00", "2024-04-01T00:00:00",
                     "2024-06-30T00:00:00"},
                    {"2024-01-01T00:00:00", "2024-04-01T00:00:00"},
                    {"2024-03-31T23:00:00", "2024-06-30T01:00:00"}},
        AlignedCase{"TwoYearsFromAnEvenOffset",
                    {Unit::Years, 2},
                    {"2024-02-29T00:00:00", "2025-12-31T00:00:00", "2026-01-01T00:00:00"},
                    {"2024-01-01T00:00:00", "2026-01-01T00:00:00"},
                    {}},
        AlignedCase{"SevenHoursCloseNextDay",
                    {Unit::Hours, 7},
                    {"2024-03-01T06:59:00", "2024-03-01T07:00:00", "2024-03-01T14:30:00", "2024-03-01T21:00:00",
                     "2024-03-01T23:59:00"},
                    {"2024-03-01T00:00:00", "2024-03-01T07:00:00", "2024-03-01T14:00:00", "2024-03-01T21:00:00"},
                    {"2024-03-01T07:00:00", "2024-03-01T14:00:00", "2024-03-01T21:00:00", "2024-03-02T04:00:00"}},
        AlignedCase{"FiveHoursLastBucketOfTheDay",
                    {Unit::Hours, 5},
                    {"2024-02-29T20:00:00", "2024-02-29T23:00:00", "2024-03-01T00:00:00"},
                    {"2024-02-29T20:00:00", "2024-03-01T00:00:00"},
                    {"2024-03-01T01:00:00", "2024-03-01T05:00:00"}},
        AlignedCase{"DaysAcrossTheLeapDay",
                    {Unit::Days, 1},
                    {"2024-02-28T23:00:00", "2024-02-29T00:00:00", "2024-02-29T23:30:00", "2024-03-01T00:00:00"},
                    {"2024-02-28T00:00:00", "2024-02-29T00:00:00", "2024-03-01T00:00:00"},
                    {"2024-02-29T00:00:00", "2024-03-01T00:00:00", "2024-03-02T00:00:00"}},
        AlignedCase{"TwoDaysAcrossTheEpoch",
                    {Unit::Days, 2},
                    {"1969-12-30T06:00:00", "1969-12-31T06:00:00", "1970-01-01T06:00:00"},
                    {"1969-12-30T00:00:00", "1970-01-01T00:00:00"},
                    {"1970-01-01T00:00:00", "1970-01-03T00:00:00"}},
        AlignedCase{"WeeksAcrossTheEpoch",
                    {Unit::Weeks, 2},
                    {"1969-12-22T00:00:00", "1970-01-01T00:00:00", "1970-01-05T00:00:00"},
                    {"1969-12-22T00:00:00", "1970-01-05T00:00:00"},
                    {}},
        AlignedCase{"QuarterMinutes",
                    {Unit::Minutes, 15},
                    {"2024-03-01T10:44:59.5", "2024-03-01T10:45:00"},
                    {"2024-03-01T10:30:00", "2024-03-01T10:45:00"},
                    {"2024-03-01T11:44:59.5", "2024-03-01T11:45:00"}},
        AlignedCase{"RecurringBucketsInUnsortedInput",
                    {Unit::Days, 1},
                    {"2024-03-01T09:00:00", "2024-03-02T09:00:00", "2024-03-01T15:00:00"},
                    {"2024-03-01T00:00:00", "2024-03-02T00:00:00", "2024-03-01T00:00:00"},
                    {}},
        AlignedCase{"UnknownMergesOnlyIdenticalNeighbours",
                    Timeframe::unknown(),
                    {"2024-03-01T09:00:00.5", "2024-03-01T09:00:00.5", "2024-03-01T09:00:01",
                     "2024-03-01T09:00:00.5"},
                    {"2024-03-01T09:00:00.5", "2024-03-01T09:00:01", "2024-03-01T09:00:00.5"},
                    {"2024-03-01T10:00:00.5", "2024-03-01T10:00:01", "2024-03-01T10:00:00.5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResampleAligned, OpenComesFromTheFirstBarOfTheBucket) {
  // The bars arrive in reverse time order within one day.
  const std::vector<OhlcvBar> bars = {bar_at("2024-03-01T15:00:00", 60, 2.0), bar_at("2024-03-01T09:00:00", 60, 1.0)};
  const auto out = resample_bars(bars, {Unit::Days, 1}, true);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(text(out[0].open_time), "2024-03-01T00:00:00Z");
  // The open comes from the first bar in input order, even though that bar opens later.
  EXPECT_EQ(out[0].open, 2.0);
  // The 15:00 bar closes at 16:00, after the 09:00 bar's 10:00, so its close of 2.5 is kept.
  EXPECT_EQ(out[0].close, 2.5);  // the later close time wins
}

TEST(ResampleAligned, ClockUnitsOtherThanHoursKeepTheMergedCloseTime) {
  OhlcvBar no_close = bar_at("2024-03-01T10:01:00");
  no_close.close_time.reset();
  // A five-minute bucket keeps the absent close time, while a day bucket sets it to the next
  // midnight.
  EXPECT_EQ(close_times(resample_bars({no_close}, {Unit::Minutes, 5}, true)), (std::vector<std::string>{"None"}));
  EXPECT_EQ(close_times(resample_bars({no_close}, {Unit::Days, 1}, true)),
            (std::vector<std::string>{"2024-03-02T00:00:00Z"}));
}

// ---------------------------------------------------------------- choice, results and failures

TEST(Resample, EmptyInputGivesEmptyOutputForEveryTimeframe) {
  // Runs over each unit value from 0 up to Unknown, with counts 0, 1 and 7. Unaligned Unknown is
  // skipped because it fails even on empty input.
  for (int u = 0; u <= static_cast<int>(Unit::Unknown); ++u) {
    for (uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{7}}) {
      const Timeframe tf{static_cast<Unit>(u), n};
      EXPECT_TRUE(resample_bars({}, tf, true).empty()) << tf.variant_text();
      if (tf.unit != Unit::Unknown) {
        EXPECT_TRUE(resample_bars({}, tf, false).empty()) << tf.variant_text();
      }
    }
  }
}

TEST(Resample, SourceBarsAreUnchanged) {
  const std::vector<OhlcvBar> bars = {bar_at("2024-03-01T09:10:00"), bar_at("2024-03-01T09:20:00")};
  // Bars are compared with a copy taken before the call.
  const std::vector<OhlcvBar> before = bars;
  resample_bars(bars, {Unit::Hours, 1}, true);
  for (size_t i = 0; i < bars.size(); ++i) expect_same_bar(bars[i], before[i]);
}

struct FailureCase {
  const char* name;
  Timeframe tf;
  bool align_utc;
  std::vector<OhlcvBar> bars;
  ErrKind kind;
  const char* message_part;
};

class ResampleFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ResampleFails, WithItsMessage) {
  const FailureCase& c = GetParam();
  expect_error([&] { resample_bars(c.bars, c.tf, c.align_utc); }, c.kind, c.message_part);
}

// A default bar has no open time, which duration and aligned resampling refuse.
const OhlcvBar kTimeless{};

// Unknown without alignment fails even with no bars. A missing open time fails unaligned
// resampling at the first or a later bar, and aligned resampling too. Seconds(9223372036854776),
// one above the largest span accepted below, fails before any bar is read. Two bars in 9999 need a
// window end beyond the calendar. Aligned Days(1) on the calendar's last day, and Hours(5) at
// 22:00 (bucket 20:00 to 01:00), both close beyond the calendar. A three-day grid puts the start
// for 0001-01-01 before the year 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResampleFails,
    ::testing::Values(
        FailureCase{"UnknownUnaligned", Timeframe::unknown(), false, {}, ErrKind::Value, "Unknown timeframe"},
        FailureCase{"UnknownUnalignedWithBars",
                    Timeframe::unknown(),
                    false,
                    {bar_at("2024-01-01T00:00:00")},
                    ErrKind::Value,
                    "Unknown timeframe"},
        FailureCase{"UnalignedFirstBarWithoutOpenTime",
                    {Unit::Hours, 1},
                    false,
                    {kTimeless, bar_at("2024-01-01T00:00:00")},
                    ErrKind::Value,
                    "Bar must have an open time"},
        FailureCase{"UnalignedLaterBarWithoutOpenTime",
                    {Unit::Hours, 1},
                    false,
                    {bar_at("2024-01-01T00:00:00"), kTimeless},
                    ErrKind::Value,
                    "Bar must have an open time"},
        FailureCase{"AlignedBarWithoutOpenTime",
                    {Unit::Hours, 1},
                    true,
                    {bar_at("2024-01-01T00:00:00"), kTimeless},
                    ErrKind::Value,
                    "Bar must have an open time"},
        FailureCase{"DurationTooLongEvenWhenEmpty",
                    {Unit::Seconds, 9223372036854776},
                    false,
                    {},
                    ErrKind::Overflow,
                    "Duration of Seconds(9223372036854776) is out of range"},
        FailureCase{"YearsOfTheWholeCount", {Unit::Years, kMaxCount}, false, {}, ErrKind::Overflow, "out of range"},
        FailureCase{"WindowEndBeyondTheCalendar",
                    {Unit::Years, 1},
                    false,
                    {bar_at("9999-06-01T00:00:00"), bar_at("9999-06-02T00:00:00")},
                    ErrKind::Overflow,
                    "Resampled time is out of range"},
        FailureCase{"AlignedCountZero",
                    {Unit::Minutes, 0},
                    true,
                    {bar_at("2024-01-01T00:00:00")},
                    ErrKind::Value,
                    "Cannot align bars to Minutes(0): the count must be at least 1"},
        FailureCase{"AlignedCloseBeyondTheCalendar",
                    {Unit::Days, 1},
                    true,
                    {bar_at("9999-12-31T12:00:00")},
                    ErrKind::Overflow,
                    "Resampled time is out of range"},
        FailureCase{"AlignedHoursCloseBeyondTheCalendar",
                    {Unit::Hours, 5},
                    true,
                    {bar_at("9999-12-31T22:00:00")},
                    ErrKind::Overflow,
                    "Resampled time is out of range"},
        FailureCase{"AlignedDaysSpanTooLong",
                    {Unit::Days, 106751991167301},
                    true,
                    {bar_at("2024-01-01T00:00:00")},
                    ErrKind::Overflow,
                    "Duration of Days(106751991167301) is out of range"},
        FailureCase{"AlignedBucketBeforeTheYearOne",
                    {Unit::Days, 3},
                    true,
                    {bar_at("0001-01-01T00:00:00")},
                    ErrKind::Overflow,
                    "Resampled time is out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

// These mirror the failure table: one bar in 9999 opens no second window, and Hours(1) at 22:00
// closes at 23:00, still inside the calendar.
TEST(Resample, LimitsThatStillSucceed) {
  // A single bar near the end of the calendar needs no window end.
  EXPECT_EQ(resample_bars({bar_at("9999-12-31T00:00:00")}, {Unit::Years, 1}, false).size(), 1u);
  // The largest span the calendar arithmetic holds is accepted.
  EXPECT_EQ(resample_bars({bar_at("2024-01-01T00:00:00")}, {Unit::Seconds, 9223372036854775}, false).size(), 1u);
  // An aligned empty series with a count of 0 or an oversized span is no failure.
  EXPECT_TRUE(resample_bars({}, {Unit::Days, 0}, true).empty());
  EXPECT_TRUE(resample_bars({}, {Unit::Days, kMaxCount}, true).empty());
  // The last hour bucket but one of the calendar closes inside it.
  EXPECT_EQ(close_times(resample_bars({bar_at("9999-12-31T22:00:00")}, {Unit::Hours, 1}, true)),
            (std::vector<std::string>{"9999-12-31T23:00:00Z"}));
}
