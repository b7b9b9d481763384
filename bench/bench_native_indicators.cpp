// Native cost of an indicator step, without Python: collect over 1M bars.
#include <benchmark/benchmark.h>

#include "core/ctx.hpp"
#include "lib/engine.hpp"
#include "lib/indicator.hpp"

namespace {

// Builds n one-minute bars: bar i opens at i*60 s and closes at (i+1)*60 s. The price steps by
// (i*7919 % 13)*0.1 - 0.6, which stays within [-0.6, +0.6]; for i = 1, 7919 % 13 = 2, so the step
// is -0.4. High and low sit 1.0 either side of the open, and the close is 0.5 above it.
kv::ArcOhlcv make_bars(size_t n) {
  std::vector<kv::OhlcvBar> bars(n);
  double price = 100.0;
  for (size_t i = 0; i < n; ++i) {
    price += (i * 7919 % 13) * 0.1 - 0.6;
    bars[i] = kv::OhlcvBar{kv::UtcDateTime{static_cast<int64_t>(i) * 60, 0}, kv::UtcDateTime{static_cast<int64_t>(i + 1) * 60, 0},
                           price, price + 1.0, price - 1.0, price + 0.5, 1000.0};
  }
  return kv::new_store(std::move(bars));
}

// Counts the results: the native loop's cost without storing them.
struct Count {
  uint64_t n = 0;
  void begin(uint64_t) {}
  // Adds r.i.present for each result instead of storing the result, so the timing leaves out any
  // storage cost.
  void push(const kv::lib::Result& r) { n += r.i.present; }
};

void BM_collect_all_indicators(benchmark::State& state) {
  const size_t n = 1'000'000;
  auto store = make_bars(n);
  const kv::lib::IndicatorTable table = kv::lib::indicator_table();
  // state.range(0) is the table index that all_indicators registered, so each benchmark instance
  // measures one indicator.
  const kv::lib::IndicatorDef& def = *table.defs[state.range(0)];
  state.SetLabel(def.class_name);
  std::vector<double> closes(n);
  // The closes cycle through 100 to 199. Every input series of the indicator gets this same
  // vector.
  for (size_t i = 0; i < n; ++i) closes[i] = 100.0 + static_cast<double>(i % 100);
  // The context and the indicator state are made inside the timed loop, so every measurement
  // includes creating them.
  for (auto _ : state) {
    auto made = kv::ctx::make(store, std::nullopt);
    auto ind = kv::lib::new_state(def, made.ctx);
    kv::lib::CollectInputs inputs;
    for (int p = 0; p < def.nparams; ++p) inputs.series[p] = closes;
    Count count;
    kv::lib::run_collect(def, *ind, def.defaults, inputs, count);
    benchmark::DoNotOptimize(count.n);
  }
  // Counts iterations × n bars as items, so the reported rate is bars per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void all_indicators(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < kv::lib::indicator_table().count; ++i) b->Arg(i);
}

// Iterations(1) times a single 1M-bar pass per indicator.
BENCHMARK(BM_collect_all_indicators)->Apply(all_indicators)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
