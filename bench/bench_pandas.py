"""DataFrame interchange speed: Ohlcv.from_pandas and Ohlcv.to_pandas per bar, against pandas' own
DataFrame construction from Python lists and DataFrame.to_dict, all measured in this run.

    .venv/bin/python bench/bench_pandas.py [--bars N] [--repeat R]    (after make install)

Needs only pandas and numpy besides kelvane_core.
"""
import argparse
import random
import time
from datetime import datetime, timedelta, timezone

import numpy  # noqa: F401  (pandas' own dependency; named so a missing install fails here)
import pandas as pd

import kelvane_core as kc

UTC = timezone.utc


def columns(n, seed=1):
    """Seven Python lists as to_pandas hands them to pandas: UTC datetimes (some absent) and floats."""
    rng = random.Random(seed)
    start = datetime(2020, 1, 1, tzinfo=UTC)
    open_time = [start + timedelta(minutes=i, microseconds=rng.randrange(10**6)) for i in range(n)]
    close_time = [t + timedelta(seconds=59) for t in open_time]
    for i in range(0, n, 101):
        open_time[i] = None
    figures = {name: [rng.uniform(1.0, 200.0) for _ in range(n)] for name in ("open", "high", "low", "close")}
    figures["volume"] = [float(rng.randrange(10**6)) for _ in range(n)]
    figures["high"][::97] = [float("nan")] * len(figures["high"][::97])
    return {"open_time": open_time, "close_time": close_time, **figures}


def best(repeat, fn):
    """Least wall time of `repeat` calls, and the last result."""
    least, result = float("inf"), None
    for _ in range(repeat):
        result = None
        started = time.perf_counter()
        result = fn()
        least = min(least, time.perf_counter() - started)
    return least, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bars", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    n, repeat = args.bars, args.repeat

    lists = columns(n)
    construct, frame = best(repeat, lambda: pd.DataFrame(lists))
    to_dict, _ = best(repeat, lambda: frame.to_dict(orient="list"))
    from_pandas, store = best(repeat, lambda: kc.Ohlcv.from_pandas(frame))
    to_pandas, back = best(repeat, store.to_pandas)
    pd.testing.assert_frame_equal(back, frame)

    per_bar = 1e9 / n
    both = from_pandas + to_pandas
    print(f"bars: {n}, best of {repeat}")
    print(f"  Ohlcv.from_pandas                 {from_pandas * per_bar:8.1f} ns/bar")
    print(f"  Ohlcv.to_pandas                   {to_pandas * per_bar:8.1f} ns/bar")
    print(f"  pandas DataFrame(dict of lists)   {construct * per_bar:8.1f} ns/bar")
    print(f"  pandas DataFrame.to_dict('list')  {to_dict * per_bar:8.1f} ns/bar")
    print(f"  from_pandas + to_pandas vs DataFrame(dict of lists): {both / construct:.2f}x (target: at most 2x)")
    print(f"  from_pandas + to_pandas vs DataFrame.to_dict('list'): {both / to_dict:.2f}x")


if __name__ == "__main__":
    main()
