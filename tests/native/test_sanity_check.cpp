/*
 * Parameterized tests fix the exact messages sanity_check_bars returns for a vector of bars: one
 * line per faulty bar in storage order, naming its index and both times, then listing its problems
 * joined by ", ". Whole-store problems, an empty store or volume NaN everywhere, come as lines of
 * their own. Each case builds bars with test::bar from an open and a close time string plus
 * optional open, high, low, close and volume, and compares the full result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ohlcv.hpp"
#include "support.hpp"

using namespace kv;

namespace {

using test::bar;

struct CheckCase {
  // Becomes the test's name suffix through the lambda closing the instantiation, so each must be
  // unique and a valid identifier.
  const char* name;
  // Each bar is checked against the one just before it in this vector.
  std::vector<OhlcvBar> bars;
  // Expected lines in order; an empty list means the bars pass.
  std::vector<std::string> messages;
};

// Figures are not range-checked: negative prices, zero volume and high below low pass, only NaN is
// reported. Per-bar "volume is NaN" appears only when some bar has a volume; otherwise, and for an
// empty store after "ohlcv is empty", one "volume is all NaN" line is given.
class SanityCheck : public ::testing::TestWithParam<CheckCase> {};

// Within a line, time checks come first in a fixed order (close_time <= open_time, open_time <
// prev close, close_time <= prev close, open_time <= prev open), then NaN figures in the order
// open, high, low, close, volume.
TEST_P(SanityCheck, ReportsEachProblemInOrder) {
  EXPECT_EQ(sanity_check_bars(GetParam().bars), GetParam().messages);
}

// An empty time string leaves the time absent, printed None; present times print with a Z suffix
// and their fraction in 3, 6 or 9 digits, e.g. .5 as .500.
const char* const k08 = "2024-01-01T08:00:00";
const char* const k09 = "2024-01-01T09:00:00";
const char* const k10 = "2024-01-01T10:00:00";
const char* const k11 = "2024-01-01T11:00:00";

// An absent time never counts as after another: a timeless bar fails close_time <= open_time, a
// bar missing only open_time passes, and a timeless bar after a good one fails all four order
// checks, though after a timeless bar "open_time < prev_bar.close_time" is not reported. Opening
// exactly at the previous close passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanityCheck,
    ::testing::Values(
        CheckCase{"Empty", {}, {"ohlcv is empty", "ohlcv volume is all NaN"}},
        CheckCase{"OneGoodBar", {bar(k08, k09)}, {}},
        CheckCase{"SortedGoodBars", {bar(k08, k09), bar(k09, k10), bar(k10, k11)}, {}},
        CheckCase{"ZeroVolumeNegativeFiguresAndHighBelowLowPass", {bar(k08, k09, -1.0, -5.0, 3.0, -2.0, 0.0)}, {}},
        CheckCase{"AllVolumesNaN",
                  {bar(k08, k09, 1, 2, 0.5, 1.5, NAN), bar(k09, k10, 1, 2, 0.5, 1.5, NAN)},
                  {"ohlcv volume is all NaN"}},
        CheckCase{"OneVolumeMakesTheOthersReport",
                  {bar(k08, k09, 1, 2, 0.5, 1.5, NAN), bar(k09, k10), bar(k10, k11, 1, 2, 0.5, 1.5, NAN)},
                  {"bar[0 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T09:00:00Z)]: volume is NaN",
                   "bar[2 | Some(2024-01-01T10:00:00Z) | Some(2024-01-01T11:00:00Z)]: volume is NaN"}},
        CheckCase{"CloseEqualsOpen",
                  {bar(k08, k08)},
                  {"bar[0 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T08:00:00Z)]: close_time <= open_time"}},
        CheckCase{"CloseBeforeOpen",
                  {bar(k09, k08)},
                  {"bar[0 | Some(2024-01-01T09:00:00Z) | Some(2024-01-01T08:00:00Z)]: close_time <= open_time"}},
        CheckCase{"FirstBarWithoutTimes", {bar("", "")}, {"bar[0 | None | None]: close_time <= open_time"}},
        CheckCase{"OnlyOpenTimeMissing", {bar("", k09)}, {}},
        CheckCase{"TimelessBarAfterAGoodOne",
                  {bar(k08, k09), bar("", "")},
                  {"bar[1 | None | None]: close_time <= open_time, open_time < prev_bar.close_time, "
                   "close_time <= prev_bar.close_time, open_time <= prev_bar.open_time"}},
        CheckCase{"TimelessBarsInARow",
                  {bar("", ""), bar("", "")},
                  {"bar[0 | None | None]: close_time <= open_time",
                   "bar[1 | None | None]: close_time <= open_time, close_time <= prev_bar.close_time, "
                   "open_time <= prev_bar.open_time"}},
        CheckCase{"EqualOpenTimesAfterTheClose",
                  {bar(k08, k08), bar(k08, k09)},
                  {"bar[0 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T08:00:00Z)]: close_time <= open_time",
                   "bar[1 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T09:00:00Z)]: "
                   "open_time <= prev_bar.open_time"}},
        CheckCase{"EqualOpenTimesBeforeTheClose",
                  {bar(k08, k09), bar(k08, k10)},
                  {"bar[1 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T10:00:00Z)]: "
                   "open_time < prev_bar.close_time, open_time <= prev_bar.open_time"}},
        CheckCase{"OverlapWithAnEarlierClose",
                  {bar(k08, k10), bar(k09, k10)},
                  {"bar[1 | Some(2024-01-01T09:00:00Z) | Some(2024-01-01T10:00:00Z)]: "
                   "open_time < prev_bar.close_time, close_time <= prev_bar.close_time"}},
        CheckCase{"OpensExactlyAtThePreviousClose", {bar(k08, k09), bar(k09, k10)}, {}},
        CheckCase{"ComparesWithThePreviousBarOnly",
                  {bar(k10, k11), bar(k08, k09), bar(k09, k10)},
                  {"bar[1 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T09:00:00Z)]: "
                   "open_time < prev_bar.close_time, close_time <= prev_bar.close_time, "
                   "open_time <= prev_bar.open_time"}},
        CheckCase{"ExampleLine",
                  {bar(k08, k09), bar(k09, "", 1, NAN, 0.5, 1.5, 10)},
                  {"bar[1 | Some(2024-01-01T09:00:00Z) | None]: close_time <= open_time, "
                   "close_time <= prev_bar.close_time, high is NaN"}},
        CheckCase{"OpenAndCloseNaN",
                  {bar(k08, k09, NAN, 2, 0.5, NAN, 10)},
                  {"bar[0 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T09:00:00Z)]: open is NaN, close is NaN"}},
        CheckCase{"EveryFigureNaNWithAnotherVolume",
                  {bar(k08, k09), bar(k09, k10, NAN, NAN, NAN, NAN, NAN)},
                  {"bar[1 | Some(2024-01-01T09:00:00Z) | Some(2024-01-01T10:00:00Z)]: "
                   "open is NaN, high is NaN, low is NaN, close is NaN, volume is NaN"}},
        CheckCase{"EveryProblemAtOnce",
                  {bar(k08, k10), bar(k08, k08, NAN, NAN, NAN, NAN, NAN)},
                  {"bar[1 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T08:00:00Z)]: close_time <= open_time, "
                   "open_time < prev_bar.close_time, close_time <= prev_bar.close_time, "
                   "open_time <= prev_bar.open_time, open is NaN, high is NaN, low is NaN, close is NaN, "
                   "volume is NaN"}},
        CheckCase{"FractionDigitsInTheLine",
                  {bar("2024-01-01T09:00:00.5", "2024-01-01T09:00:00.5"),
                   bar("2024-01-01T09:00:01.000250", "2024-01-01T09:00:00.000000001")},
                  {"bar[0 | Some(2024-01-01T09:00:00.500Z) | Some(2024-01-01T09:00:00.500Z)]: "
                   "close_time <= open_time",
                   "bar[1 | Some(2024-01-01T09:00:01.000250Z) | Some(2024-01-01T09:00:00.000000001Z)]: "
                   "close_time <= open_time, close_time <= prev_bar.close_time"}},
        CheckCase{"NanosecondOrder",
                  {bar("2024-01-01T09:00:00.000000001", "2024-01-01T09:00:00.000000002")},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Twelve valid half-hour bars differ only at index 10, so the index in the line must count from
// zero in vector order.
TEST(SanityCheckIndex, CountsFromZeroInStorageOrder) {
  std::vector<OhlcvBar> bars;
  for (int h = 0; h < 12; ++h) {
    char open[32], close[32];
    // %02d pads single-digit hours, e.g. 9 as "09", keeping the strings valid times.
    std::snprintf(open, sizeof open, "2024-01-01T%02d:00:00", h);
    std::snprintf(close, sizeof close, "2024-01-01T%02d:30:00", h);
    bars.push_back(bar(open, close));
  }
  bars[10].low = NAN;
  EXPECT_EQ(sanity_check_bars(bars),
            (std::vector<std::string>{
                "bar[10 | Some(2024-01-01T10:00:00Z) | Some(2024-01-01T10:30:00Z)]: low is NaN"}));
}

}  // namespace
