#include "core/bar.hpp"

#include "core/text.hpp"

namespace kv {

OhlcvBar OhlcvBar::merge(const OhlcvBar& b) const {
  const OhlcvBar& a = *this;
  OhlcvBar r;
  // An absent open time is the smallest; ties go to `a`.
  const bool b_opens_first = a.open_time && (!b.open_time || *b.open_time < *a.open_time);
  const OhlcvBar& opener = b_opens_first ? b : a;
  r.open_time = opener.open_time;
  r.open = opener.open;
  // A present close time beats an absent one; the later wins; ties go to `a`.
  const bool b_closes_last = b.close_time && (!a.close_time || *b.close_time > *a.close_time);
  const OhlcvBar& closer = b_closes_last ? b : a;
  r.close_time = closer.close_time;
  r.close = closer.close;
  r.high = (std::isnan(a.high) || b.high > a.high) ? b.high : a.high;
  r.low = (std::isnan(a.low) || b.low < a.low) ? b.low : a.low;
  r.volume = a.volume + b.volume;
  return r;
}

std::string debug_optional_time(const std::optional<UtcDateTime>& t) {
  return t ? "Some(" + t->text() + ")" : "None";
}

std::string OhlcvBar::text() const {
  return "OhlcvBar { open_time: " + debug_optional_time(open_time) +
         ", close_time: " + debug_optional_time(close_time) + ", open: " + debug_float(open) +
         ", high: " + debug_float(high) + ", low: " + debug_float(low) + ", close: " + debug_float(close) +
         ", volume: " + debug_float(volume) + " }";
}

}  // namespace kv
