#include "runtime/ctx.hpp"

#include "core/error.hpp"

namespace kv::rt {

namespace {
OptInt ms_of(const std::optional<UtcDateTime>& t) { return t ? OptInt::of(t->to_unix_ms()) : OptInt::none(); }
}  // namespace

RuntimeCtx::BarRead RuntimeCtx::read() const {
  SharedBorrowGuard g(ctx_->borrow);
  BarRead r;
  r.index = ctx_->bar_index;
  if (!ctx_->ohlcv->get_with_len(r.index, r.bar, r.count))
    fail(ErrKind::Index, "No bar at index " + std::to_string(r.index));
  return r;
}

void RuntimeCtx::record(const BarRead& r) {
  const OhlcvBar& b = r.bar;
  const uint64_t index = r.index, count = r.count;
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

void RuntimeCtx::reserve_more(uint64_t n) {
  for (FloatSeries* f : {&open, &high, &low, &close, &volume, &hl2, &hlc3, &hlcc4}) f->reserve_more(n);
  for (IntSeries* i : {&bar_index, &last_bar_index, &open_time, &close_time}) i->reserve_more(n);
}

}  // namespace kv::rt
