// Indicator cores and a few steps through the collecting loop, on a small store.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "lib/cores.hpp"
#include "lib/defs.hpp"
#include "lib/engine.hpp"

using namespace kv;
using namespace kv::lib;

namespace {

// Length extremes, used to show the cores neither overflow nor loop for a huge or most-negative
// length.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Pushes oldest first, so the last value is the current bar.
FloatSeries series_of(const std::vector<double>& v) {
  FloatSeries s;
  for (double x : v) s.push(x);
  return s;
}

// Open copies close, so a bar is given by high, low and close alone.
OhlcvBar bar(double high, double low, double close, double volume = 1.0) {
  OhlcvBar b;
  b.open = close;
  b.high = high;
  b.low = low;
  b.close = close;
  b.volume = volume;
  return b;
}

std::vector<OhlcvBar> flat_bars(size_t n) { return std::vector<OhlcvBar>(n, bar(1.0, 1.0, 1.0)); }

// A fresh cursor over `bars` and one collect of `def` over all of them.
struct Collected {
  // Kept beside the state so a test can look at the cursor's context after collecting.
  NewCtx cursor;
  std::unique_ptr<IndicatorState> state;
  std::vector<Result> out;
};

// Builds a store over the bars, makes the indicator's state on its context and collects once over
// all bars; src, when given, feeds the first series input.
Collected collect(const IndicatorDef& def, std::vector<OhlcvBar> bars, const std::vector<double>& src,
                  const Args& scalars) {
  Collected r{ctx::make(new_store(std::move(bars)), std::nullopt), nullptr, {}};
  r.state = new_state(def, r.cursor.ctx);
  CollectInputs inputs;
  if (!src.empty()) inputs.series[0] = src;
  r.out = collect_results(def, *r.state, scalars, inputs);
  return r;
}

// With every scalar argument left out.
Collected collect(const IndicatorDef& def, std::vector<OhlcvBar> bars, const std::vector<double>& src = {}) {
  // def.defaults stands for a call with every scalar argument left out.
  return collect(def, std::move(bars), src, def.defaults);
}

// The arguments of a call that gives only the length in `slot`.
Args length_arg(const IndicatorDef& def, int slot, int64_t n) {
  // Starts from the defaults so only the length slot differs, and marks it present so it counts as
  // given.
  Args a = def.defaults;
  a[slot].i = n;
  a[slot].present = true;
  return a;
}

std::vector<double> floats(const std::vector<Result>& out) {
  std::vector<double> v;
  for (const auto& r : out) v.push_back(r.f[0]);
  return v;
}

// The size is asserted first so the indexing below stays in range; NaN is checked with isnan
// because NaN never equals itself.
void expect_same(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(got[i])) << "at " << i << ": " << got[i];
    else
      EXPECT_EQ(got[i], want[i]) << "at " << i;
  }
}

}  // namespace

TEST(Wma, WeightsNewestHeaviest) {
  const FloatSeries x = series_of({1, 2, 3});
  // The newest 3 weighs 3, then 2 and 1 weigh 2 and 1: (9 + 4 + 1) / 6 = 14/6, written here as the
  // same value scaled by 3.
  EXPECT_EQ(wma(x, 3), (9.0 * 3 + 6.0 * 2 + 3.0 * 1) / 18.0);
  EXPECT_EQ(wma(x, 1), 3.0);
}

TEST(Wma, LengthsOutsideTheHistoryAreNaNWithoutLooping) {
  const FloatSeries x = series_of({1, 2, 3});
  // Zero, -1, a length past the three values and both extremes all give NaN.
  for (int64_t n : {int64_t{0}, int64_t{-1}, int64_t{4}, kMin, kMax}) EXPECT_TRUE(std::isnan(wma(x, n))) << n;
}

TEST(RateOfChange, NeedsTheElementNBack) {
  const FloatSeries x = series_of({10, 11, 12, 6});
  // The current 6 against 11 two bars back gives 100 * (6 - 11) / 11; length 0 compares the value
  // with itself and gives 0.
  EXPECT_EQ(rate_of_change(x, 2), (100.0 * (6.0 - 11.0)) / 11.0);
  EXPECT_EQ(rate_of_change(x, 0), 0.0);
  for (int64_t n : {int64_t{4}, int64_t{-1}, kMin, kMax}) EXPECT_TRUE(std::isnan(rate_of_change(x, n))) << n;
}

// Over 1, 3, 3, 2 the two 3s sit at offsets 1 and 2 and the older one wins, giving -2; the lowest,
// 1, is at offset 3.
TEST(ExtremeOffset, TiesGoToTheOldestAndNaNIsSkipped) {
  FloatSeries x;
  ExtremeOffsetState hi, lo;
  OptInt h, l;
  for (double v : {1.0, 3.0, 3.0, 2.0}) {
    x.push(v);
    h = highestbars(hi, x, 4);
    l = lowestbars(lo, x, 4);
  }
  EXPECT_EQ(h, OptInt::of(-2));
  EXPECT_EQ(value_at(x, h), 3.0);
  EXPECT_EQ(l, OptInt::of(-3));
  EXPECT_EQ(value_at(x, l), 1.0);

  // The NaN at offset 1 is skipped, and 5 at offset 2 beats the current 4.
  FloatSeries y = series_of({5, kNaN, 4});
  ExtremeOffsetState s{2};
  EXPECT_EQ(highestbars(s, y, 3), OptInt::of(-2));
}

TEST(ExtremeOffset, HugeAndNegativeLengthsStopAtTheHistory) {
  const FloatSeries x = series_of({4, 7, 5});
  // A state seeded near kMax answers a kMax length over three bars; the search stops at the
  // history, where 7 sits at offset 1.
  ExtremeOffsetState warm{kMax - 1};
  EXPECT_EQ(highestbars(warm, x, kMax), OptInt::of(-1));
  ExtremeOffsetState s;
  EXPECT_EQ(highestbars(s, x, kMin), OptInt::of(-1));
  EXPECT_EQ(lowestbars(s, x, kMin), OptInt::of(0));
  ExtremeOffsetState fresh;
  // A fresh state given kMax reports nothing present.
  EXPECT_FALSE(highestbars(fresh, x, kMax).present);
}

TEST(Deviation, HugeAndNegativeLengthsAreNaN) {
  const FloatSeries x = series_of({1, 2, 3, 4});
  // Nonpositive and extreme lengths give NaN from both dev and stdev.
  for (int64_t n : {int64_t{0}, int64_t{-5}, kMin, kMax}) {
    RollingSum a, b;
    EXPECT_TRUE(std::isnan(dev(a, x, n))) << n;
    EXPECT_TRUE(std::isnan(stdev(b, x, n, rt::kFalse))) << n;
  }
  RollingSum a;
  a.count = 3;
  a.sum = 6.0;  // as after 1, 2, 3
  // Adding 4 gives a mean of 10 / 4 = 2.5 and squared deviations 2.25 + 0.25 + 0.25 + 2.25 = 5, so
  // the result is sqrt(5 / 4).
  EXPECT_EQ(stdev(a, x, 4), std::sqrt(5.0 / 4.0));
}

TEST(Steps, WmaOverTheStore) {
  auto r = collect(weighted::wma_def, flat_bars(4), {1, 2, 3, kNaN}, length_arg(weighted::wma_def, 1, 3));
  // Bars 1 and 2 lack three values, and bar 3 gives 14/6. On bar 4 the NaN enters the window and
  // makes the result NaN.
  expect_same(floats(r.out), {kNaN, kNaN, 14.0 / 6.0, kNaN});
}

// A negative length throws before the cursor is initialized or any close value is recorded.
TEST(Steps, HmaRefusesANegativeLengthBeforeTheCursorMoves) {
  Collected r{ctx::make(new_store(flat_bars(3)), std::nullopt), nullptr, {}};
  const IndicatorDef& hma = weighted::hma_def;
  r.state = hma.make(r.cursor.ctx, builtin::kAll);
  EXPECT_THROW(collect_results(hma, *r.state, length_arg(hma, 1, kMin), {}), kv::Error);
  EXPECT_FALSE(r.cursor.ctx->is_initialized);
  EXPECT_THROW(run_step(hma, *r.state, length_arg(hma, 1, -1)), kv::Error);
  EXPECT_EQ(StateAccess::runtime(*r.state).close.size(), 0u);
}

// A kMax length never fills, so every bar gives NaN.
TEST(Steps, HmaWithHugeLengthIsNaN) {
  auto r = collect(weighted::hma_def, flat_bars(3), {1, 2, 3}, length_arg(weighted::hma_def, 1, kMax));
  expect_same(floats(r.out), {kNaN, kNaN, kNaN});
}

// True range: bar 1 has no previous close, so 10 - 8 = 2; bar 2 gives max(12 - 9, |12 - 9|, |9 -
// 9|) = 3; bar 3 gives 2. ATR of length 2 starts at their mean, 2.5, then smooths by half: 2.5 *
// 0.5 + 2 * 0.5 = 2.25.
TEST(Steps, TrAndAtrOverBars) {
  const std::vector<OhlcvBar> bars{bar(10, 8, 9), bar(12, 9, 11), bar(13, 11, 12)};
  expect_same(floats(collect(deviation::tr_def, bars).out), {2.0, 3.0, 2.0});
  expect_same(floats(collect(deviation::atr_def, bars, {}, length_arg(deviation::atr_def, 0, 2)).out),
              {kNaN, 2.5, 2.5 * 0.5 + 0.5 * 2.0});
}

// With no condition given, the count grows by one each bar, starting at 1.
TEST(Steps, BarssinceCountsStepsWithoutACondition) {
  auto r = collect(crossings::barssince_def, flat_bars(5));
  std::vector<int64_t> got;
  for (const auto& x : r.out) got.push_back(x.i.value);
  EXPECT_EQ(got, (std::vector<int64_t>{1, 2, 3, 4, 5}));
}
