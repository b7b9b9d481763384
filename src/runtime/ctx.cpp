#include "runtime/ctx.hpp"

namespace kv::rt {

namespace {
OptInt ms_of(const std::optional<UtcDateTime>& t) { return t ? OptInt::of(t->to_unix_ms()) : OptInt::none(); }
}  // namespace

void RuntimeCtx::record(const BarRead& r) {
  const OhlcvBar& b = r.bar;
  const uint64_t index = r.index, count = r.count;
  open.push(b.open);
  high.push(b.high);
  low.push(b.low);
  close.push(b.close);
  volume.push(b.volume);
  // hl2, hlc3 and hlcc4 follow from high, low and close (see DerivedPriceSeries).
  bar_index.push(static_cast<int64_t>(index));
  last_bar_index.push(count == 0 ? 0 : static_cast<int64_t>(count - 1));
  open_time.push(ms_of(b.open_time));
  close_time.push(ms_of(b.close_time));
}

void RuntimeCtx::reserve_more(uint64_t n) {
  for (FloatSeries* f : {&open, &high, &low, &close, &volume}) f->reserve_more(n);
  bar_index.reserve_more(n);
  last_bar_index.reserve_more(n);
  open_time.reserve_more(n);
  close_time.reserve_more(n);
}

}  // namespace kv::rt
