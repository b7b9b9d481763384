/*
 * Tests check that a RuntimeCtx built over a context from ctx::make records per-bar series on each
 * update(): derived prices with a fixed grouping of additions, bar index and times, and only the
 * series it is asked for. Each test builds a store of bars, moves the context cursor with
 * ctx::next where needed, calls update and reads series where offset 0 is the newest value and
 * reads past the start give NaN or an absent integer. Further tests cover the failure when no bar
 * is under the cursor, and the recent-values view read at run-time and compile-time offsets.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "core/ctx.hpp"
#include "core/error.hpp"
#include "runtime/ctx.hpp"

using namespace kv;
using namespace kv::rt;

namespace {

// Open and volume are fixed at 1.0 and 5.0 so only high, low and close vary between cases; the
// times keep OhlcvBar's defaults, which leave open_time absent.
OhlcvBar bar(double high, double low, double close) {
  OhlcvBar b;
  b.open = 1.0, b.high = high, b.low = low, b.close = close, b.volume = 5.0;
  return b;
}

}  // namespace

TEST(RuntimeCtx, DerivedPricesUseTheStatedGrouping) {
  struct Case {
    double high, low, close;
  };
  // Each case stresses the grouping: 0.1, 0.2, 0.3 can round differently under another order of
  // additions, 1e308 + 1e308 overflows to infinity before any scaling, and -0.0 + -0.0 keeps the
  // negative zero the signbit check looks for.
  const Case cases[] = {{3.0, 1.0, 2.0}, {0.1, 0.2, 0.3}, {1e308, 1e308, 1e308}, {-0.0, -0.0, -0.0}, {7.5, 1.25, 3.1}};
  for (const Case& c : cases) {
    NewCtx made = ctx::make(new_store({bar(c.high, c.low, c.close)}), std::nullopt);
    RuntimeCtx rt(made.ctx);
    rt.update();
    // The expected values repeat the exact order of operations because EXPECT_EQ compares doubles
    // exactly; for 7.5, 1.25, 3.1, hl2 is 8.75 * 0.5 = 4.375.
    const double hl2 = (c.high + c.low) * 0.5;
    const double hlc3 = ((c.high + c.low) + c.close) / 3.0;
    const double hlcc4 = (((c.high + c.low) + c.close) + c.close) * 0.25;
    // -0.0 == 0.0 holds, so only signbit tells a lost negative zero apart.
    EXPECT_EQ(std::signbit(rt.hl2[0]), std::signbit(hl2));
    EXPECT_EQ(rt.hl2[0], hl2);
    EXPECT_EQ(rt.hlc3[0], hlc3);
    EXPECT_EQ(rt.hlcc4[0], hlcc4);
    // Only one update was made, so offset 1 reads past the start.
    EXPECT_TRUE(std::isnan(rt.hl2[1]));
  }
}

TEST(RuntimeCtx, NanHighMakesEveryDerivedPriceNan) {
  // A NaN high enters every sum first, so all three derived prices become NaN.
  NewCtx made = ctx::make(new_store({bar(std::nan(""), 1.0, 2.0)}), std::nullopt);
  RuntimeCtx rt(made.ctx);
  rt.update();
  EXPECT_TRUE(std::isnan(rt.hl2[0]) && std::isnan(rt.hlc3[0]) && std::isnan(rt.hlcc4[0]));
}

TEST(RuntimeCtx, RecordsIndexCountAndTimesAndFollowsAGrowingStore) {
  OhlcvBar first = bar(3.0, 1.0, 2.0);
  // 60 s and 500'000'000 ns are expected back as 60'500, the close time counted in milliseconds.
  first.close_time = UtcDateTime{60, 500'000'000};
  NewCtx made = ctx::make(new_store({first}), std::nullopt);
  RuntimeCtx rt(made.ctx);
  rt.update();
  EXPECT_EQ(rt.bar_index[0], OptInt::of(0));
  EXPECT_EQ(rt.last_bar_index[0], OptInt::of(0));
  EXPECT_FALSE(rt.open_time[0].present);
  EXPECT_EQ(rt.close_time[0], OptInt::of(60'500));
  {
    // The lock lives only in this block, so it is released before ctx::next and update read the
    // store again.
    WriteLock l(*made.ohlcv);
    l.data().bars.push_back(bar(4.0, 2.0, 3.0));
    l.data().bars.push_back(bar(4.0, 2.0, 3.0));
  }
  // After these two steps bar_index reads 1, while last_bar_index follows the store's three bars
  // to 2.
  ASSERT_TRUE(ctx::next(*made.ctx));
  ASSERT_TRUE(ctx::next(*made.ctx));
  rt.update();
  EXPECT_EQ(rt.bar_index[0], OptInt::of(1));
  EXPECT_EQ(rt.last_bar_index[0], OptInt::of(2));
  // Series grow by one per update, not per bar added, so they hold two values; hl2[1] is the first
  // update's (3 + 1) * 0.5 = 2.0.
  EXPECT_EQ(rt.close.size(), 2u);
  EXPECT_EQ(rt.hl2.size(), 2u);
  EXPECT_EQ(rt.hl2[1], 2.0);
  EXPECT_FALSE(rt.bar_index[2].present);
}

TEST(RuntimeCtx, NoBarUnderTheCursorFailsAndRecordsNothing) {
  // No store is given, so no bar is under the cursor; update must throw before pushing into any
  // series.
  NewCtx made = ctx::make(std::nullopt, std::nullopt);
  RuntimeCtx rt(made.ctx);
  EXPECT_THROW(rt.update(), Error);
  EXPECT_TRUE(rt.close.empty());
  EXPECT_TRUE(rt.bar_index.empty());
}

// A context made for fewer series records only those; a derived price needs
// high, low and close, so they come with it.
TEST(RuntimeCtx, RecordsOnlyTheSeriesItIsMadeFor) {
  NewCtx made = ctx::make(new_store({bar(3.0, 1.0, 2.0), bar(4.0, 2.0, 3.0)}), std::nullopt);
  RuntimeCtx none(made.ctx, builtin::kNone);
  RuntimeCtx derived(made.ctx, builtin::kHlc3 | builtin::kVolume);
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(ctx::next(*made.ctx));
    none.update();
    derived.update();
  }
  EXPECT_EQ(none.recorded(), builtin::kNone);
  EXPECT_TRUE(none.close.empty() && none.volume.empty() && none.bar_index.empty() && none.open_time.empty());
  EXPECT_EQ(derived.recorded(), builtin::kHlc3 | builtin::kVolume | builtin::kHighLowClose);
  // hlc3[0] comes from the newer bar, (4 + 2 + 3) / 3 = 3.0; hlc3[1] from the first, (3 + 1 + 2) /
  // 3 = 2.0.
  EXPECT_EQ(derived.hlc3[0], (4.0 + 2.0 + 3.0) / 3.0);
  EXPECT_EQ(derived.hlc3[1], 2.0);
  EXPECT_EQ(derived.volume.size(), 2u);
  // Series neither asked for nor needed by hlc3 stay empty.
  EXPECT_TRUE(derived.open.empty() && derived.last_bar_index.empty() && derived.close_time.empty());
}

// A series read a few bars back only keeps its last values; where the context
// records its history anyway, the same reads come from the history.
TEST(RuntimeCtx, KeepsTheLastValuesOfASeriesReadAFewBarsBack) {
  NewCtx made = ctx::make(new_store({bar(3.0, 1.0, 2.0), bar(4.0, 2.0, 3.0)}), std::nullopt);
  // The third argument names series kept as recent values; recent keeps close only that way, both
  // also records it as history.
  RuntimeCtx recent(made.ctx, builtin::kNone, builtin::kClose);
  RuntimeCtx both(made.ctx, builtin::kClose, builtin::kClose);
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(ctx::next(*made.ctx));
    recent.update();
    both.update();
  }
  EXPECT_TRUE(recent.close.empty());
  EXPECT_EQ(both.close.size(), 2u);
  for (RuntimeCtx* rt : {&recent, &both}) {
    const RecentView close = rt->recent<builtin::kClose>();
    EXPECT_EQ(close.size(), 2u);
    EXPECT_EQ(close[0], 3.0);
    EXPECT_EQ(close[1], 2.0);
    // Only two bars have passed, so offset 2 reads NaN as a series read past its start would.
    EXPECT_TRUE(std::isnan(close[2]));
  }
}

TEST(RuntimeCtx, NoBarUnderTheCursorFailsAlsoWhenNothingIsRecorded) {
  NewCtx made = ctx::make(new_store({bar(3.0, 1.0, 2.0)}), std::nullopt);
  RuntimeCtx none(made.ctx, builtin::kNone);
  RuntimeCtx all(made.ctx);
  made.ctx->bar_index = 1;  // as after the store shrank below the cursor
  // Both contexts throw the same Index error, so the cursor is checked even when nothing is
  // recorded.
  for (RuntimeCtx* rt : {&none, &all}) {
    try {
      rt->update();
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrKind::Index);
      EXPECT_EQ(e.message(), "No bar at index 1");
    }
  }
  // The failed update left all's series empty; once the cursor is put back, one update records
  // exactly one close.
  EXPECT_TRUE(all.close.empty());
  made.ctx->bar_index = 0;
  none.update();
  all.update();
  EXPECT_EQ(all.close.size(), 1u);
}

// A step reads recent values at constant offsets: an offset beyond the values
// kept does not compile, and every one within them reads what x[k] reads,
// with the history recorded or not.
template <uint64_t K>
concept ReadAtCompileTime = requires(const RecentView& v) { v.template at<K>(); };
static_assert(ReadAtCompileTime<0> && ReadAtCompileTime<kRecentBars - 1>);
static_assert(!ReadAtCompileTime<kRecentBars>);

template <uint64_t K>
void expect_constant_read_matches(const RecentView& v) {
  // Bit patterns are compared so NaN matches NaN, which == would not, and the sign of the negative
  // NaNs must match too.
  EXPECT_EQ(std::bit_cast<uint64_t>(v.at<K>()), std::bit_cast<uint64_t>(v[K])) << "offset " << K;
}

// The fold expression calls one instantiation per offset in the sequence, 0 to kRecentBars - 1.
template <uint64_t... K>
void expect_constant_reads_match(const RecentView& v, std::integer_sequence<uint64_t, K...>) {
  (expect_constant_read_matches<K>(v), ...);
}

TEST(RuntimeCtx, ConstantOffsetReadsOfRecentValuesMatchTheRunTimeReads) {
  std::vector<OhlcvBar> bars;
  // Closes at i = 1 and 4 are negative NaN and the rest 2.0 + 0.5 * i, e.g. 3.0 at i = 2; high is
  // 3.0 + i, so both series change every bar.
  for (int i = 0; i < 7; ++i) bars.push_back(bar(3.0 + i, 1.0, i % 3 == 1 ? -std::nan("") : 2.0 + 0.5 * i));
  NewCtx made = ctx::make(new_store(bars), std::nullopt);
  RuntimeCtx recent(made.ctx, builtin::kNone, builtin::kClose | builtin::kHigh);
  RuntimeCtx both(made.ctx, builtin::kClose, builtin::kClose | builtin::kHigh);
  // Checks run after every update, so the early bars also test offsets reaching past the start.
  for (size_t k = 0; k < bars.size(); ++k) {
    ASSERT_TRUE(ctx::next(*made.ctx));
    recent.update();
    both.update();
    for (RuntimeCtx* rt : {&recent, &both}) {
      expect_constant_reads_match(rt->recent<builtin::kClose>(), std::make_integer_sequence<uint64_t, kRecentBars>{});
      expect_constant_reads_match(rt->recent<builtin::kHigh>(), std::make_integer_sequence<uint64_t, kRecentBars>{});
    }
  }
}
