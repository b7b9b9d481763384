/*
 * Implements the shared bar store and its reader. StoreLock::lock gives the writer side of the
 * re-entry check. new_store and into_box create a store and wrap it in a reader. slice_bars and
 * columns_of are plain helpers over a bar vector. ArcOhlcvReader implements the read interface.
 * Each of its methods takes a ReadLock on the shared store only for the length of one call and
 * returns copies, so no caller keeps a reference into the vector after the lock is released.
 */
#include "core/ohlcv.hpp"

#include "core/error.hpp"

namespace kv {

namespace {
constexpr const char* kReentry = "Bar store is already in use by an operation in progress";
}

// Every caller holds the interpreter lock, which already orders the threads
// that touch a store; the lock state only has to catch re-entry, so plain
// relaxed loads and stores serve and no read-modify-write is paid per bar.
void StoreLock::fail_reentry() { fail_runtime(kReentry); }

// Taking the writer side fails if any reader or writer holds the lock, then marks it with -1.
// WriteLock's destructor resets the state to 0.
void StoreLock::lock() {
  if (state_.load(std::memory_order_relaxed) != 0) fail_reentry();
  state_.store(-1, std::memory_order_relaxed);
}

// The store starts unlocked and is owned by every ArcOhlcv copy made from the returned pointer.
ArcOhlcv new_store(std::vector<OhlcvBar> bars, Timeframe tf) {
  auto s = std::make_shared<Store>();
  s->data.bars = std::move(bars);
  s->data.timeframe = tf;
  return s;
}

// The reader shares ownership of the store, so the bars stay alive as long as either the box or
// another handle does.
std::unique_ptr<OhlcvReader> into_box(ArcOhlcv arc) { return std::make_unique<ArcOhlcvReader>(std::move(arc)); }

// Both bounds are checked before the copy, so an empty range is allowed. For five bars, (2, 5)
// gives three bars, (3, 3) gives none, (3, 2) fails because start is greater than end, and (0, 6)
// fails because end is past the length.
std::vector<OhlcvBar> slice_bars(const std::vector<OhlcvBar>& bars, uint64_t start, uint64_t end) {
  if (start > end)
    fail(ErrKind::Value, "slice index starts at " + std::to_string(start) + " but ends at " + std::to_string(end));
  if (end > bars.size())
    fail(ErrKind::Value, "range end index " + std::to_string(end) + " out of range for slice of length " +
                             std::to_string(bars.size()));
  return std::vector<OhlcvBar>(bars.begin() + start, bars.begin() + end);
}

// Reserving every column to the bar count first means the loop never reallocates, and each column
// keeps the bars' order.
OhlcvColumns columns_of(const std::vector<OhlcvBar>& bars) {
  OhlcvColumns c;
  const size_t n = bars.size();
  c.open_time.reserve(n), c.close_time.reserve(n), c.open.reserve(n), c.high.reserve(n);
  c.low.reserve(n), c.close.reserve(n), c.volume.reserve(n);
  for (const auto& b : bars) {
    c.open_time.push_back(b.open_time), c.close_time.push_back(b.close_time);
    c.open.push_back(b.open), c.high.push_back(b.high), c.low.push_back(b.low);
    c.close.push_back(b.close), c.volume.push_back(b.volume);
  }
  return c;
}

// Joins each bar's text with ", " and appends the timeframe's variant text. The whole walk runs
// under one read lock.
std::string ArcOhlcvReader::debug_fmt() const {
  ReadLock l(*arc_);
  std::string out = "ArcOhlcv { inner: Ohlcv { bars: [";
  bool first = true;
  for (const auto& b : l.data().bars) {
    out += first ? "" : ", ";
    out += b.text();
    first = false;
  }
  return out + "], timeframe: " + l.data().timeframe.variant_text() + " } }";
}

uint64_t ArcOhlcvReader::len() const {
  ReadLock l(*arc_);
  return l.data().bars.size();
}

std::optional<OhlcvBar> ArcOhlcvReader::get(uint64_t index) const {
  OhlcvBar bar;
  uint64_t len;
  if (!get_with_len(index, bar, len)) return std::nullopt;
  return bar;
}

// len is set even when the index is out of range, so the caller learns the current length from the
// same locked read.
bool ArcOhlcvReader::get_with_len(uint64_t index, OhlcvBar& out, uint64_t& len) const {
  ReadLock l(*arc_);
  const auto& bars = l.data().bars;
  len = bars.size();
  if (index >= bars.size()) return false;
  out = bars[index];
  return true;
}

// A negative index counts from the end. With three bars, -1 maps to 2 and -4 maps to -1, which
// gives nullopt. The sum is done in int64_t so it cannot wrap.
std::optional<OhlcvBar> ArcOhlcvReader::at(int32_t index) const {
  ReadLock l(*arc_);
  const auto& bars = l.data().bars;
  const int64_t i = index < 0 ? static_cast<int64_t>(bars.size()) + index : index;
  if (i < 0 || static_cast<uint64_t>(i) >= bars.size()) return std::nullopt;
  return bars[i];
}

std::vector<OhlcvBar> ArcOhlcvReader::slice(uint64_t start, uint64_t end) const {
  ReadLock l(*arc_);
  return slice_bars(l.data().bars, start, end);
}

std::vector<OhlcvBar> ArcOhlcvReader::bars() const {
  ReadLock l(*arc_);
  return l.data().bars;
}

// The clone holds the same ArcOhlcv, so both readers see every later change to the store.
std::unique_ptr<OhlcvReader> ArcOhlcvReader::clone_box() const { return std::make_unique<ArcOhlcvReader>(arc_); }

OhlcvColumns ArcOhlcvReader::columns() const {
  ReadLock l(*arc_);
  return columns_of(l.data().bars);
}

// bars() copies under the lock and releases it before the check runs over the copy.
std::vector<std::string> ArcOhlcvReader::sanity_check() const { return sanity_check_bars(bars()); }

// A linear scan in storage order that returns the first bar whose open time equals t. Bars with no
// open time are skipped.
std::optional<uint64_t> ArcOhlcvReader::find_open_time_eq(const UtcDateTime& t) const {
  const auto copy = bars();
  for (size_t i = 0; i < copy.size(); ++i)
    if (copy[i].open_time && *copy[i].open_time == t) return i;
  return std::nullopt;
}

// Returns the first index in storage order whose open time is at or after t, not a binary search,
// so the result holds for unsorted series too.
std::optional<uint64_t> ArcOhlcvReader::find_open_time_geq(const UtcDateTime& t) const {
  const auto copy = bars();
  for (size_t i = 0; i < copy.size(); ++i)
    if (copy[i].open_time && *copy[i].open_time >= t) return i;
  return std::nullopt;
}

}  // namespace kv
