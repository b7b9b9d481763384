// Recording only the built-in series a step reads changes no result: every
// indicator, once with all twelve series recorded and once with its own set,
// over random bars and inputs, by next and by collect, gives the same bits.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "lib/engine.hpp"

using namespace kv;
using namespace kv::lib;

namespace {

constexpr size_t kBars = 240;

double maybe_nan(std::mt19937_64& rng, double x) { return rng() % 23 == 0 ? kNaN : x; }

std::vector<OhlcvBar> random_bars(std::mt19937_64& rng) {
  std::normal_distribution<double> move(0.0, 1.0);
  std::vector<OhlcvBar> bars(kBars);
  double price = 100.0;
  for (size_t i = 0; i < kBars; ++i) {
    price += move(rng);
    OhlcvBar& b = bars[i];
    b.open = maybe_nan(rng, price + 0.3 * move(rng));
    b.high = maybe_nan(rng, price + std::abs(move(rng)));
    b.low = maybe_nan(rng, price - std::abs(move(rng)));
    b.close = maybe_nan(rng, price);
    b.volume = maybe_nan(rng, 100.0 + 10.0 * std::abs(move(rng)));
    if (rng() % 3) b.open_time = UtcDateTime{static_cast<int64_t>(i) * 60, 0};
    if (rng() % 3) b.close_time = UtcDateTime{static_cast<int64_t>(i) * 60 + 59, 0};
  }
  return bars;
}

// One value per bar for each series and condition parameter.
CollectInputs random_inputs(std::mt19937_64& rng, const IndicatorDef& def) {
  std::normal_distribution<double> move(0.0, 1.0);
  CollectInputs in;
  for (int p = 0; p < def.nparams; ++p) {
    double x = 50.0;
    for (size_t i = 0; i < kBars; ++i) {
      x += move(rng);
      in.series[p].push_back(maybe_nan(rng, x));
      in.conditions[p].push_back(static_cast<BoolNa>(rng() % 3));
    }
  }
  return in;
}

// Scalar arguments: omitted (their defaults), or a random value of the
// parameter's kind (lengths from the edges of the range too). The plain
// float has no default and always gets a value.
Args random_scalars(std::mt19937_64& rng, const IndicatorDef& def, bool omit) {
  static const int64_t edges[] = {0, 1, 2, -1, std::numeric_limits<int64_t>::max(),
                                  std::numeric_limits<int64_t>::min()};
  Args a = def.defaults;
  for (int p = 0; p < def.nparams; ++p) {
    ArgValue& v = a[p];
    const ParamKind kind = def.params[p].kind;
    if (omit && kind != ParamKind::PlainFloat) continue;
    switch (kind) {
      case ParamKind::Length:
        v.i = rng() % 8 == 0 ? edges[rng() % 6] : static_cast<int64_t>(rng() % 30);
        v.present = true;
        break;
      case ParamKind::Factor:
      case ParamKind::PlainFloat: v.f = 0.5 + static_cast<double>(rng() % 40) / 10.0; break;
      case ParamKind::Flag: v.b = static_cast<BoolNa>(rng() % 2); break;
      default: break;
    }
  }
  return a;
}

// A step's result or the message of its failure, comparable bit for bit.
struct Outcome {
  std::vector<uint64_t> bits;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

Outcome outcome_of(const Result& r) {
  return {{std::bit_cast<uint64_t>(r.f[0]), std::bit_cast<uint64_t>(r.f[1]), std::bit_cast<uint64_t>(r.f[2]),
           static_cast<uint64_t>(r.i.value), r.i.present, r.b},
          {}};
}

template <class F>
Outcome attempt(F&& f) {
  try {
    return outcome_of(f());
  } catch (const Error& e) {
    return {{}, e.message()};
  }
}

void set_series_inputs(const IndicatorDef& def, const CollectInputs& in, size_t bar, Args& a) {
  for (int p = 0; p < def.nparams; ++p) {
    if (def.params[p].kind == ParamKind::Series) a[p].f = in.series[p][bar];
    if (def.params[p].kind == ParamKind::Condition) a[p].b = in.conditions[p][bar];
  }
}

// By next: both states on one cursor, some bars stepped twice, and the
// scalars drawn afresh for every call.
void expect_same_by_next(const IndicatorDef& def, const ArcOhlcv& store, uint64_t seed, bool omit) {
  std::mt19937_64 rng(seed);
  const CollectInputs in = random_inputs(rng, def);
  NewCtx cursor = ctx::make(store, std::nullopt);
  auto all = def.make(cursor.ctx, builtin::kAll);
  auto own = new_state(def, cursor.ctx);
  for (size_t bar = 0; bar < kBars; ++bar) {
    ASSERT_TRUE(ctx::next(*cursor.ctx));
    for (int repeat = rng() % 5 == 0 ? 2 : 1; repeat > 0; --repeat) {
      Args a = random_scalars(rng, def, omit);
      set_series_inputs(def, in, bar, a);
      const Outcome want = attempt([&] { return run_step(def, *all, a); });
      const Outcome got = attempt([&] { return run_step(def, *own, a); });
      ASSERT_EQ(got, want) << def.class_name << " by next at bar " << bar;
    }
  }
}

void expect_same_by_collect(const IndicatorDef& def, const ArcOhlcv& store, uint64_t seed, bool omit) {
  std::mt19937_64 rng(seed);
  const CollectInputs in = random_inputs(rng, def);
  const Args scalars = random_scalars(rng, def, omit);
  std::vector<Outcome> results[2];
  for (int form = 0; form < 2; ++form) {
    NewCtx cursor = ctx::make(store, std::nullopt);
    // A few bars by next first, so the collect continues a history.
    auto state = form == 0 ? def.make(cursor.ctx, builtin::kAll) : new_state(def, cursor.ctx);
    for (int k = 0; k < 3; ++k) {
      ctx::next(*cursor.ctx);
      Args a = scalars;
      set_series_inputs(def, in, k, a);
      results[form].push_back(attempt([&] { return run_step(def, *state, a); }));
    }
    try {
      for (const Result& r : collect_results(def, *state, scalars, in)) results[form].push_back(outcome_of(r));
    } catch (const Error& e) {
      results[form].push_back({{}, e.message()});
    }
  }
  ASSERT_EQ(results[1], results[0]) << def.class_name << " by collect";
}

TEST(RecordedBuiltins, OnlyTheDeclaredSeriesGiveTheSameResultsAsAllTwelve) {
  const IndicatorTable table = indicator_table();
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    std::mt19937_64 rng(seed);
    const ArcOhlcv store = new_store(random_bars(rng));
    for (int i = 0; i < table.count; ++i) {
      const IndicatorDef& def = *table.defs[i];
      for (bool omit : {true, false}) {
        expect_same_by_next(def, store, seed * 1000 + i, omit);
        expect_same_by_collect(def, store, seed * 1000 + i, omit);
      }
    }
  }
}

}  // namespace
