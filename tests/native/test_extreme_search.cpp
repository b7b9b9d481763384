// The highest and lowest searches against the rule they follow, written out
// plainly: visit offsets 1 .. length - 1 in turn, and let a value at least as
// good as the best so far replace it; NaN values are skipped and a NaN
// current value is never replaced. Data with many ties, NaNs, signed zeros
// and infinities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "lib/cores.hpp"

using namespace kv;
using namespace kv::lib;

namespace {

template <class Better>
OptInt visited(const std::vector<double>& values, int64_t length, Better better) {
  const uint64_t size = values.size();
  auto at = [&](uint64_t k) { return k < size ? values[size - 1 - k] : kNaN; };
  double best = at(0);
  uint64_t best_offset = 0;
  for (int64_t k = 1; k < length; ++k) {
    const uint64_t offset = static_cast<uint64_t>(k);
    if (offset >= size) break;
    const double v = at(offset);
    if (std::isnan(v) || std::isnan(best)) continue;
    if (better(v, best)) best = v, best_offset = offset;
  }
  return OptInt::of(-static_cast<int64_t>(best_offset));
}

TEST(ExtremeSearch, FindsTheOldestExtremeAsTheVisitRuleDoes) {
  const double inf = std::numeric_limits<double>::infinity();
  const double pool[] = {1.0, 2.0, 2.0, 3.0, -1.0, 0.0, -0.0, kNaN, inf, -inf};
  std::mt19937_64 rng(3);
  for (int run = 0; run < 200; ++run) {
    std::vector<double> values;
    FloatSeries x;
    ExtremeOffsetState high, low;
    for (int bar = 0; bar < 60; ++bar) {
      values.push_back(pool[rng() % std::size(pool)]);
      x.push(values.back());
      // Lengths from 2 on, past the history too; the searches warm up first.
      const int64_t length = 2 + static_cast<int64_t>(rng() % 25);
      const OptInt h = highestbars(high, x, length), l = lowestbars(low, x, length);
      if (!h.present) continue;
      ASSERT_EQ(h, visited(values, length, [](double v, double b) { return v >= b; })) << run << " " << bar;
      ASSERT_EQ(l, visited(values, length, [](double v, double b) { return v <= b; })) << run << " " << bar;
      ASSERT_EQ(std::signbit(value_at(x, h)), std::signbit(values[values.size() - 1 + h.value]));
    }
  }
}

}  // namespace
