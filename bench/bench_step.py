"""Per-bar cost of an indicator from Python.

- one `sma.next(x, 14)` call versus an empty two-argument method of a tiny
  extension type (the floor of any per-bar API from Python), as a ratio;
- a strategy-style loop (`for _ in ctx:` with one `next` per bar) in ns per
  bar, beside the same loop with talipp's incremental SMA;
- `collect` of sma(14) over 1,000,000 bars versus pandas rolling(14).mean();
- memory per bar per indicator (resident set growth over a long collect).
"""
import gc
import os
import sys

import numpy as np

import _lib
import kelvane_core as kc
from timing import best_of

N_CALLS = 2_000_000
N_BARS = 1_000_000


def make_ohlcv(n):
    rng = np.random.default_rng(7)
    close = 100 + np.cumsum(rng.normal(0, 1, n))
    bars = [kc.OhlcvBar(None, None, c, c + 1, c - 1, c, 1000.0) for c in close.tolist()]
    return kc.Ohlcv.from_bars(bars), close


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def main():
    try:
        import kelvane_bench_floor
    except ImportError:
        sys.exit("build the floor extension first (make bench)")
    ohlcv, close = make_ohlcv(N_BARS)

    floor = kelvane_bench_floor.Floor()
    fnext = floor.next

    def floor_loop():
        for _ in range(N_CALLS):
            fnext(1.0, 14)

    ctx = kc.Ctx(ohlcv)
    for _ in range(100):
        ctx.next()
    sma = _lib.Incr_fn_sma_a116cc(ctx)
    snext = sma.next

    def sma_loop():
        for _ in range(N_CALLS):
            snext(1.0, 14)

    t_floor = best_of(floor_loop, 3) / N_CALLS
    t_sma = best_of(sma_loop, 3) / N_CALLS
    print(f"next call: sma {t_sma:.1f} ns, empty method {t_floor:.1f} ns, ratio {t_sma / t_floor:.2f} (target <= 3)")

    closes = close.tolist()
    n_loop = 200_000
    small, _ = make_ohlcv(n_loop)

    def kelvane_strategy():
        c = kc.Ctx(small)
        s = _lib.Incr_fn_sma_a116cc(c)
        nx = s.next
        i = 0
        for _ in c:
            nx(closes[i], 14)
            i += 1

    try:
        from talipp.indicators import SMA

        def talipp_strategy():
            s = SMA(14)
            add = s.add
            for i in range(n_loop):
                add(closes[i])

        t_talipp = best_of(talipp_strategy, 3) / n_loop
    except ImportError:
        t_talipp = float("nan")
    t_loop = best_of(kelvane_strategy, 3) / n_loop
    print(f"strategy loop: kelvane {t_loop:.1f} ns/bar, talipp SMA {t_talipp:.1f} ns/bar, "
          f"ratio {t_loop / t_talipp:.2f}")

    import pandas as pd

    series = pd.Series(close)

    def kelvane_collect():
        c = kc.Ctx(ohlcv)
        _lib.Incr_fn_sma_a116cc(c).collect(closes, 14)

    def pandas_rolling():
        series.rolling(14).mean()

    t_collect = best_of(kelvane_collect, 3) / N_BARS
    t_pandas = best_of(pandas_rolling, 3) / N_BARS
    print(f"collect sma(14) 1M bars: {t_collect:.1f} ns/bar, pandas rolling {t_pandas:.1f} ns/bar, "
          f"ratio {t_collect / t_pandas:.2f} (target <= 1.5)")

    gc.collect()
    c = kc.Ctx(ohlcv)
    keep = []
    before = rss_bytes()
    ind = _lib.Incr_fn_sma_a116cc(c)
    out = ind.collect(closes, 14)
    del out
    gc.collect()
    after = rss_bytes()
    keep.append(ind)
    print(f"memory: sma keeps {(after - before) / N_BARS:.0f} bytes per bar (12 built-in series + its input)")


if __name__ == "__main__":
    main()
