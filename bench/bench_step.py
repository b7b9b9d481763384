"""Per-bar cost of an indicator's `next` from Python, against yardsticks timed
in the same run, in interleaved rounds (medians of the per-round ratios):

- one `sma.next(x, 14)` call on an advanced cursor against an empty
  two-argument method of a tiny extension type (bench/floor), the floor of
  any per-bar API from Python;
- a loop over the cursor (`for _ in ctx:`) with one `next` per bar, beside
  the same loop with talipp's incremental SMA.

Memory per bar is bench_memory.py's, measured in fresh processes.
"""
import sys

import numpy as np

import _lib
import kelvane_core as kc
from timing import interleaved, median_ns, median_ratio, verdict

N_CALLS = 1_000_000
N_LOOP = 200_000
ROUNDS = 9


def make_ohlcv(n):
    rng = np.random.default_rng(7)
    close = 100 + np.cumsum(rng.normal(0, 1, n))
    bars = [kc.OhlcvBar(None, None, c, c + 1, c - 1, c, 1000.0) for c in close.tolist()]
    return kc.Ohlcv.from_bars(bars), close.tolist()


def main():
    try:
        import kelvane_bench_floor
    except ImportError:
        sys.exit("build the floor extension first (make bench)")
    ohlcv, closes = make_ohlcv(N_LOOP)
    fnext = kelvane_bench_floor.Floor().next

    def floor_calls():
        for _ in range(N_CALLS):
            fnext(1.0, 14)

    ctx = kc.Ctx(ohlcv)
    for _ in range(100):
        ctx.next()

    def sma_calls():
        snext = _lib.Incr_fn_sma_a116cc(ctx).next
        for _ in range(N_CALLS):
            snext(1.0, 14)

    def kelvane_loop():
        c = kc.Ctx(ohlcv)
        nx = _lib.Incr_fn_sma_a116cc(c).next
        for i in c:
            nx(closes[i], 14)

    fns = {"floor": floor_calls, "sma": sma_calls, "kelvane loop": kelvane_loop}
    try:
        from talipp.indicators import SMA

        def talipp_loop():
            add = SMA(14).add
            for i in range(N_LOOP):
                add(closes[i])

        fns["talipp loop"] = talipp_loop
    except ImportError:
        pass
    times = interleaved(fns, ROUNDS)
    ratio = median_ratio(times, "sma", "floor")
    print(f"next call, {ROUNDS} interleaved rounds of {N_CALLS:,} calls, medians")
    print(f"  sma.next(x, 14) {median_ns(times, 'sma', N_CALLS):.1f} ns, empty two-argument method "
          f"{median_ns(times, 'floor', N_CALLS):.1f} ns: ratio {ratio:.2f} (target <= 2.5: {verdict(ratio, 2.5)})")
    line = f"  loop over the cursor with one sma.next per bar: {median_ns(times, 'kelvane loop', N_LOOP):.1f} ns/bar"
    if "talipp loop" in times:
        line += (f", talipp SMA {median_ns(times, 'talipp loop', N_LOOP):.1f} ns/bar, "
                 f"ratio {median_ratio(times, 'kelvane loop', 'talipp loop'):.2f}")
    print(line)


if __name__ == "__main__":
    main()
