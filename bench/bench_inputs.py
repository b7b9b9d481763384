"""Series inputs of `collect`: sma(14) over 1,000,000 bars fed a float64 numpy array and a
float64 pandas Series, each beside the same values as a Python list; and the read of the
input alone (the same collect over a single bar, which still converts the whole input).
Rounds are interleaved in one process; the figures are medians, printed as ratios to the list.

    .venv/bin/python bench/bench_inputs.py [--bars N] [--rounds R]    (after make install)
"""
import argparse
import random
import statistics
import struct
import time

import numpy as np
import pandas as pd

import _lib
import kelvane_core as kc


def collect(ohlcv, src):
    """Wall time of one collect over all bars, and its result."""
    sma = _lib.Incr_fn_sma_a116cc(kc.Ctx(ohlcv))
    started = time.perf_counter_ns()
    result = sma.collect(src, 14)
    return time.perf_counter_ns() - started, result


def bits(values):
    return struct.pack(f"<{len(values)}d", *values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bars", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()

    rng = np.random.default_rng(7)
    close = 100 + np.cumsum(rng.normal(0, 1, args.bars))
    ohlcv = kc.Ohlcv.from_pandas(pd.DataFrame({"close": close}))
    # The Series gets an index that is not 0..n-1, as a sorted or filtered frame has.
    inputs = {"list": close.tolist(), "ndarray": close,
              "Series": pd.Series(close, index=np.arange(args.bars)[::-1])}

    one_bar = kc.Ohlcv.from_pandas(pd.DataFrame({"close": close[:1]}))
    expected = {store: bits(collect(store, inputs["list"])[1]) for store in (ohlcv, one_bar)}
    times = {(store, name): [] for store in (ohlcv, one_bar) for name in inputs}
    order, shuffler = list(times), random.Random(1)
    for _ in range(args.rounds):
        # A new order each round: a run pays for the memory its predecessor left behind.
        shuffler.shuffle(order)
        for store, name in order:
            elapsed, result = collect(store, inputs[name])
            assert bits(result) == expected[store], name
            times[store, name].append(elapsed)

    medians = {key: statistics.median(t) for key, t in times.items()}
    print(f"bars: {args.bars}, medians of {args.rounds} interleaved rounds")
    for (store, name), median in medians.items():
        what = "collect sma(14)" if store is ohlcv else "input read only"
        target = " (target: at most 1x)" if store is ohlcv else ""
        print(f"  {what}, {name:<8} {median / args.bars:7.1f} ns/bar"
              f"  {median / medians[store, 'list']:5.2f}x the list{target}")


if __name__ == "__main__":
    main()
