"""`collect` over 1,000,000 bars against a yardstick timed in the same run, in
interleaved rounds (medians of the per-round ratios). Each yardstick gives the
same output as the collect it judges, so a ratio over its target is a
regression of ours, not a fast day for pandas:

- sma(14) with a list input, and with a float64 ndarray, against pandas
  rolling(14).mean().tolist(), a list of floats like ours; beside it the floor
  of any list-in, list-out call (reading the list into doubles and building
  the list of floats in C) and rolling(14).mean() alone, which gives a Series;
- rsi(14), atr(14) and macd against pandas' own formula for the same
  indicator (Wilder's smoothing and exponential means, adjust=False), with its
  tolist();
- bollinger_bands, donchian_channel and supertrend against the floor of their
  result alone: building the same list of tuples in C from doubles already
  computed (bench/floor).
"""
import sys

import numpy as np
import pandas as pd

import _lib
import kelvane_core as kc
from timing import interleaved, median_ns, median_ratio, verdict

N = 1_000_000
ROUNDS = 7


def pandas_rsi(c, n=14):
    d = c.diff()
    up = d.clip(lower=0.0).ewm(alpha=1.0 / n, adjust=False).mean()
    down = (-d).clip(lower=0.0).ewm(alpha=1.0 / n, adjust=False).mean()
    return 100.0 - 100.0 / (1.0 + up / down)


def pandas_atr(h, l, c, n=14):
    pc = c.shift()
    tr = pd.concat([h - l, (h - pc).abs(), (l - pc).abs()], axis=1).max(axis=1)
    return tr.ewm(alpha=1.0 / n, adjust=False).mean()


def pandas_macd(c):
    return c.ewm(span=12, adjust=False).mean() - c.ewm(span=26, adjust=False).mean()


def report(label, times, name, yardstick, target):
    ratio = median_ratio(times, name, yardstick)
    print(f"  {label:44} {median_ns(times, name, N):7.1f} ns/bar  yardstick {median_ns(times, yardstick, N):6.1f}"
          f"  ratio {ratio:5.2f}  (target <= {target}: {verdict(ratio, target)})", flush=True)


def main():
    try:
        import kelvane_bench_floor as floor
    except ImportError:
        sys.exit("build the floor extension first (make bench)")
    rng = np.random.default_rng(7)
    c = 100 + np.cumsum(rng.normal(0, 1, N))
    h, l = c + rng.uniform(0.1, 1.0, N), c - rng.uniform(0.1, 1.0, N)
    bars = [kc.OhlcvBar(None, None, *row) for row in zip(c.tolist(), h.tolist(), l.tolist(), c.tolist(), [1e3] * N)]
    ohlcv = kc.Ohlcv.from_bars(bars)
    del bars
    closes = c.tolist()
    cs, hs, ls = pd.Series(c), pd.Series(h), pd.Series(l)

    def fresh(cls):
        return getattr(_lib, cls)(kc.Ctx(ohlcv))

    # The same indicators, near the end of the run where the seeding no longer shows.
    checks = [
        ("rsi", fresh("Incr_fn_rsi_04f4cd").collect(closes, 14)[-1], pandas_rsi(cs).iloc[-1]),
        ("atr", fresh("Incr_fn_atr_1bb532").collect(14)[-1], pandas_atr(hs, ls, cs).iloc[-1]),
        ("macd", fresh("Incr_fn_macd_544e58").collect(closes)[-1], pandas_macd(cs).iloc[-1]),
    ]
    for name, ours, theirs in checks:
        assert abs(ours - theirs) < 1e-6 * max(1.0, abs(theirs)), (name, ours, theirs)

    print(f"collect over {N:,} bars, {ROUNDS} interleaved rounds, medians")
    packed = c.tobytes()
    times = interleaved({
        "pandas rolling list": lambda: cs.rolling(14).mean().tolist(),
        "sma list": lambda: fresh("Incr_fn_sma_a116cc").collect(closes, 14),
        "sma ndarray": lambda: fresh("Incr_fn_sma_a116cc").collect(c, 14),
        "list read": lambda: floor.read_floats(closes),
        "float list": lambda: floor.float_list(packed),
        "pandas rolling": lambda: cs.rolling(14).mean(),
    }, ROUNDS)
    report("sma(14), list input / rolling(14) list", times, "sma list", "pandas rolling list", 1.25)
    report("sma(14), float64 ndarray / rolling(14) list", times, "sma ndarray", "pandas rolling list", 1.15)
    floor_ratio = (median_ratio(times, "list read", "pandas rolling list")
                   + median_ratio(times, "float list", "pandas rolling list"))
    print(f"  (floor of a list-in, list-out call: list read {median_ns(times, 'list read', N):.1f} + float list "
          f"{median_ns(times, 'float list', N):.1f} ns/bar = {floor_ratio:.2f} x the rolling(14) list; "
          f"rolling(14).mean() alone, a Series: {median_ns(times, 'pandas rolling', N):.1f} ns/bar)")

    times = interleaved({
        "pandas rsi": lambda: pandas_rsi(cs).tolist(),
        "rsi": lambda: fresh("Incr_fn_rsi_04f4cd").collect(closes, 14),
        "pandas atr": lambda: pandas_atr(hs, ls, cs).tolist(),
        "atr": lambda: fresh("Incr_fn_atr_1bb532").collect(14),
        "pandas macd": lambda: pandas_macd(cs).tolist(),
        "macd": lambda: fresh("Incr_fn_macd_544e58").collect(closes),
    }, ROUNDS)
    report("rsi(14) / pandas formula, as a list", times, "rsi", "pandas rsi", 1.5)
    report("atr(14) / pandas formula, as a list", times, "atr", "pandas atr", 1.5)
    report("macd(12, 26) / pandas formula, as a list", times, "macd", "pandas macd", 1.5)

    two = rng.normal(100, 1, 2 * N).tobytes()
    three = rng.normal(100, 1, 3 * N).tobytes()
    times = interleaved({
        "floor 2 floats": lambda: floor.tuple_list(two, 2, False),
        "bollinger_bands": lambda: fresh("Incr_fn_bollinger_bands_30e557").collect(closes, 20, 2.0),
        "floor 3 floats": lambda: floor.tuple_list(three, 3, False),
        "donchian_channel": lambda: fresh("Incr_fn_donchian_channel_f0f4de").collect(closes, 20),
        "floor float, int": lambda: floor.tuple_list(two, 2, True),
        "supertrend": lambda: fresh("Incr_fn_supertrend_544717").collect(closes, 3.0, 10),
    }, ROUNDS)
    report("bollinger_bands(20, 2) / its list of tuples", times, "bollinger_bands", "floor 2 floats", 1.5)
    report("donchian_channel(20) / its list of tuples", times, "donchian_channel", "floor 3 floats", 1.5)
    report("supertrend(3, 10) / its list of tuples", times, "supertrend", "floor float, int", 1.5)


if __name__ == "__main__":
    main()
