#pragma once
// The runtime context of one indicator: copies the bar under the shared
// cursor into twelve built-in series at every computation step.
#include "core/ctx.hpp"
#include "runtime/series.hpp"

namespace kv::rt {

class RuntimeCtx {
 public:
  explicit RuntimeCtx(SharedCtx ctx) : ctx_(std::move(ctx)) {}

  // The bar under the cursor; fails (changing nothing) when there is none.
  OhlcvBar current_bar() const { return kv::ctx::bar(*ctx_); }
  // Record one bar into all twelve series (one element each).
  void record(const OhlcvBar& bar);
  // current_bar() then record(): one computation step of the runtime.
  void update() { record(current_bar()); }

  const SharedCtx& handle() const { return ctx_; }

  FloatSeries open, high, low, close, volume, hl2, hlc3, hlcc4;
  IntSeries bar_index, last_bar_index, open_time, close_time;

 private:
  SharedCtx ctx_;
};

}  // namespace kv::rt
