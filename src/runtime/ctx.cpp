/*
 * Feeds one bar into a runtime context's stored series and grows their capacity ahead of time.
 * Both functions test the same stored_ bits, so capacity is reserved only for series that are
 * pushed. hl2, hlc3 and hlcc4 have no storage of their own.
 */
#include "runtime/ctx.hpp"

#include <utility>

namespace kv::rt {

namespace {
// An absent time becomes OptInt::none; a present one becomes its Unix milliseconds.
OptInt ms_of(const std::optional<UtcDateTime>& t) { return t ? OptInt::of(t->to_unix_ms()) : OptInt::none(); }
}  // namespace

void RuntimeCtx::record_stored(const OhlcvBar& b, uint64_t index, uint64_t count) {
  using namespace builtin;
  const BuiltinSet s = stored_;
  if (s & kOpen) open.push(b.open);
  if (s & kHigh) high.push(b.high);
  if (s & kLow) low.push(b.low);
  if (s & kClose) close.push(b.close);
  if (s & kVolume) volume.push(b.volume);
  // hl2, hlc3 and hlcc4 follow from high, low and close (see DerivedPriceSeries).
  if (s & kBarIndex) bar_index.push(static_cast<int64_t>(index));
  // The last index is count - 1, so a count of 500 gives 499; a count of zero gives 0 instead of
  // wrapping the unsigned value.
  if (s & kLastBarIndex) last_bar_index.push(count == 0 ? 0 : static_cast<int64_t>(count - 1));
  if (s & kOpenTime) open_time.push(ms_of(b.open_time));
  if (s & kCloseTime) close_time.push(ms_of(b.close_time));
}

void RuntimeCtx::reserve_more(uint64_t n) {
  using namespace builtin;
  const BuiltinSet s = stored_;
  // A table lets the five float series share one loop.
  const std::pair<BuiltinSet, FloatSeries*> floats[] = {
      {kOpen, &open}, {kHigh, &high}, {kLow, &low}, {kClose, &close}, {kVolume, &volume}};
  for (const auto& [bit, series] : floats)
    if (s & bit) series->reserve_more(n);
  if (s & kBarIndex) bar_index.reserve_more(n);
  if (s & kLastBarIndex) last_bar_index.reserve_more(n);
  if (s & kOpenTime) open_time.reserve_more(n);
  if (s & kCloseTime) close_time.reserve_more(n);
}

}  // namespace kv::rt
