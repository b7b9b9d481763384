#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/error.hpp"
#include "runtime/int.hpp"
#include "runtime/recent.hpp"
#include "runtime/series.hpp"

using namespace kv::rt;

TEST(Series, NextOnEmptyStaysEmptyThenSetAppends) {
  FloatSeries s;
  s.next();
  EXPECT_TRUE(s.empty());
  s.set(4.0);
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0], 4.0);
  s.next();
  s.set(5.0);
  EXPECT_EQ(s[0], 5.0);
  EXPECT_EQ(s[1], 4.0);
}

// next() appends a copy of the last element; when that append grows the block,
// the copy must be taken before the old block is released.
TEST(Series, NextKeepsTheLastValueAcrossGrowth) {
  FloatSeries s;
  s.set(1.5);
  for (int i = 0; i < 100; ++i) s.next();
  ASSERT_EQ(s.size(), 101u);
  for (uint64_t k = 0; k < s.size(); ++k) EXPECT_EQ(s[k], 1.5);
}

TEST(Series, ReadsPastTheStartAreMissing) {
  FloatSeries f;
  EXPECT_TRUE(std::isnan(f[0]));
  f.push(1.0);
  EXPECT_TRUE(std::isnan(f[1]));
  const int64_t negative = -3;
  EXPECT_TRUE(std::isnan(f[static_cast<uint64_t>(negative)]));
  BoolSeries b;
  b.push(kTrue);
  EXPECT_EQ(b[1], kNa);
  IntSeries i;
  i.push(OptInt::of(3));
  EXPECT_FALSE(i[1].present);
}

TEST(IntDiv, TruncatesAndGuards) {
  EXPECT_EQ(int_div(OptInt::of(7), OptInt::of(2)), OptInt::of(3));
  EXPECT_EQ(int_div(OptInt::of(-7), OptInt::of(2)), OptInt::of(-3));
  EXPECT_FALSE(int_div(OptInt::of(7), OptInt::of(0)).present);
  EXPECT_FALSE(int_div(OptInt::none(), OptInt::of(2)).present);
  EXPECT_THROW(int_div(OptInt::of(std::numeric_limits<int64_t>::min()), OptInt::of(-1)), kv::Error);
}

// Values and presence flags share one block; growing it moves the flags
// behind the values, and every element must read back as it was written.
TEST(Series, OptionalIntegersKeepValueAndPresenceAcrossGrowth) {
  IntSeries s;
  auto expected = [](uint64_t i) { return i % 3 == 0 ? OptInt::none() : OptInt::of(static_cast<int64_t>(i) * -7); };
  for (uint64_t i = 0; i < 40; ++i) s.push(expected(i));
  s.reserve_more(1000);
  for (uint64_t i = 40; i < 2000; ++i) {
    s.next();
    s.set(expected(i));
  }
  ASSERT_EQ(s.size(), 2000u);
  for (uint64_t k = 0; k < 2000; ++k) ASSERT_EQ(s[k], expected(1999 - k)) << k;
  s.next();
  EXPECT_EQ(s[0], expected(1999));
}

// The last values of a series read as the series reads them: the same value
// k bars back, NaN past the start, and a read further back than it keeps is
// an error, never a silent NaN.
TEST(RecentValues, ReadsTheLastValuesAsTheSeriesDoes) {
  FloatSeries close, volume;
  RecentValues recent;
  for (int i = 0; i < 11; ++i) {
    kv::OhlcvBar b;
    b.close = i % 4 == 2 ? std::nan("") : 1.5 * i;
    b.volume = -2.0 * i;
    close.push(b.close);
    volume.push(b.volume);
    recent.push(b);
    ASSERT_EQ(recent.size(), close.size());
    for (uint64_t k = 0; k < kRecentBars; ++k) {
      if (std::isnan(close[k]))
        EXPECT_TRUE(std::isnan(recent.at(RecentValues::kClose, k))) << i << " " << k;
      else
        EXPECT_EQ(recent.at(RecentValues::kClose, k), close[k]) << i << " " << k;
      if (!std::isnan(volume[k])) {
        EXPECT_EQ(recent.at(RecentValues::kVolume, k), volume[k]) << i << " " << k;
      }
    }
  }
  EXPECT_THROW(recent.at(RecentValues::kClose, kRecentBars), kv::Error);
  RecentValues fresh;
  fresh.push(kv::OhlcvBar{});
  EXPECT_TRUE(std::isnan(fresh.at(RecentValues::kOpen, kRecentBars + 5)));
}
