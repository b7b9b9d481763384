#pragma once
// Folding the bars of a series into coarser bars: fixed runs of bars, windows
// of a duration from each group's first bar, or buckets on the UTC calendar.
// Each procedure reads the bars in storage order and never changes them.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/bar.hpp"
#include "core/timeframe.hpp"

namespace kv {

// Picks the procedure for the time frame: Ticks and Ranges by count whatever
// `align_utc` says, otherwise calendar buckets when aligned and windows of the
// time frame's duration when not.
std::vector<OhlcvBar> resample_bars(const std::vector<OhlcvBar>& bars, const Timeframe& tf, bool align_utc);

// Runs of `n` consecutive bars; the last run may be shorter. `n` = 0 copies the bars.
std::vector<OhlcvBar> resample_by_count(const std::vector<OhlcvBar>& bars, uint64_t n);

// Windows of `duration_secs` seconds, each measured from the open time of the
// group's first bar.
std::vector<OhlcvBar> resample_by_duration(const std::vector<OhlcvBar>& bars, int64_t duration_secs);

// Runs of consecutive bars that share a UTC calendar bucket of the time frame.
std::vector<OhlcvBar> resample_aligned(const std::vector<OhlcvBar>& bars, const Timeframe& tf);

// The start of the calendar bucket of `tf` that holds `t`. Counted units are
// counted from the Unix epoch with floor division, so a bucket never starts
// after the instant, before 1970 included. Unknown's bucket is the instant
// itself. Fails for Ticks and Ranges, for a count of 0 and for a start outside
// the years 1 to 9999.
UtcDateTime bucket_start(const UtcDateTime& t, const Timeframe& tf);

// The start of the bucket after the one that starts at `start` (a bucket
// start of `tf`, count at least 1), or none when it lies beyond the year 9999.
// Every instant from `start` up to it shares that bucket. None for Unknown,
// whose buckets are single instants.
std::optional<UtcDateTime> next_bucket_start(const UtcDateTime& start, const Timeframe& tf);

}  // namespace kv
