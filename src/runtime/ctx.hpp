#pragma once
// The runtime context of one indicator: copies the bar under the shared
// cursor into twelve built-in series at every computation step.
#include "core/ctx.hpp"
#include "runtime/series.hpp"

namespace kv::rt {

class RuntimeCtx {
 public:
  explicit RuntimeCtx(SharedCtx ctx) : ctx_(std::move(ctx)) {}

  // What one step records: the bar under the cursor, its index and the bar count.
  struct BarRead {
    OhlcvBar bar;
    uint64_t index;
    uint64_t count;
  };
  // Reads the bar under the cursor; fails (changing nothing) when there is none.
  BarRead read() const;
  // Record one bar into all twelve series (one element each).
  void record(const BarRead& read);
  // Room for n more bars in every series, so a long run does not regrow them.
  void reserve_more(uint64_t n);
  // read() then record(): one computation step of the runtime.
  void update() { record(read()); }

  const SharedCtx& handle() const { return ctx_; }

  FloatSeries open, high, low, close, volume, hl2, hlc3, hlcc4;
  IntSeries bar_index, last_bar_index, open_time, close_time;

 private:
  SharedCtx ctx_;
};

}  // namespace kv::rt
