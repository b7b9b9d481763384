#include "runtime/ctx.hpp"

namespace kv::rt {

namespace {
OptInt ms_of(const std::optional<UtcDateTime>& t) { return t ? OptInt::of(t->to_unix_ms()) : OptInt::none(); }
}  // namespace

void RuntimeCtx::record(const OhlcvBar& b) {
  uint64_t index, count;
  {
    SharedBorrowGuard g(ctx_->borrow);
    index = ctx_->bar_index;
    count = ctx_->ohlcv->len();
  }
  open.push(b.open);
  high.push(b.high);
  low.push(b.low);
  close.push(b.close);
  volume.push(b.volume);
  hl2.push((b.high + b.low) * 0.5);
  hlc3.push(((b.high + b.low) + b.close) / 3.0);
  hlcc4.push((((b.high + b.low) + b.close) + b.close) * 0.25);
  bar_index.push(OptInt::of(static_cast<int64_t>(index)));
  last_bar_index.push(OptInt::of(count == 0 ? 0 : static_cast<int64_t>(count - 1)));
  open_time.push(ms_of(b.open_time));
  close_time.push(ms_of(b.close_time));
}

}  // namespace kv::rt
