"""Memory each indicator keeps per bar, measured in a fresh process per figure:
the growth of the resident set over 1,000,000 bars while the indicator lives,
with freed memory given back first (gc, then malloc_trim), beside a
1,000,000-element float64 array measured the same way (8 bytes a bar).

Each indicator is measured twice: after one collect over the bars (its
histories reserved once), and after one next per bar (its histories grown
step by step, so capacity slack would show here).

    python bench/bench_memory.py               # the table
    python bench/bench_memory.py --one NAME    # one figure, in this process
"""
import ctypes
import gc
import os
import subprocess
import sys

from workloads import collect_inputs, indicator_bars

N = 1_000_000
ARRAY = "float64 array"
AVERAGES = ("sma", "ema", "rma", "swma")


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def settled_rss():
    gc.collect()
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    return rss_bytes()


def measure(name, how):
    """Bytes per bar kept by one object (an indicator, or the float64 array)."""
    import numpy as np

    if name == ARRAY:
        before = settled_rss()
        kept = np.ones(N)
        return (settled_rss() - before) / N

    import _lib
    import kelvane_core as kc

    (_, _, _, c, _), ohlcv = indicator_bars(N)
    cls = getattr(_lib, name)
    kwargs = collect_inputs(cls, c.tolist(), (c > np.roll(c, 1)).tolist())
    ctx = kc.Ctx(ohlcv)
    before = settled_rss()
    kept = cls(ctx)
    if how == "collect":
        kept.collect(**kwargs)
    else:
        step = kept.next
        series = [(k, v) for k, v in kwargs.items() if isinstance(v, list)]
        scalars = {k: v for k, v in kwargs.items() if not isinstance(v, list)}
        for i in ctx:
            step(**{k: v[i] for k, v in series}, **scalars)
    return (settled_rss() - before) / N


def in_fresh_process(name, how):
    out = subprocess.run([sys.executable, __file__, "--one", name, how], capture_output=True, text=True, check=True)
    return float(out.stdout)


def main():
    if sys.argv[1:2] == ["--one"]:
        print(measure(sys.argv[2], sys.argv[3]))
        return
    import _lib

    array = in_fresh_process(ARRAY, "collect")
    print(f"memory per bar over {N:,} bars, each figure in a fresh process; a float64 array: {array:.2f} B/bar")
    print(f"  {'indicator':32} {'by collect':>10} {'by next':>8} {'x array':>8}  target")
    worst = 0.0
    for name in _lib.__all__[1:]:
        short = name[len("Incr_fn_"):-7]
        by_collect, by_next = in_fresh_process(name, "collect"), in_fresh_process(name, "next")
        most = max(by_collect, by_next)
        worst = max(worst, most)
        limit = 2 * array if short in AVERAGES else 64.0
        print(f"  {short:32} {by_collect:10.2f} {by_next:8.2f} {most / array:8.2f}  <= {limit:.0f} B/bar: "
              f"{'met' if most <= limit else 'NOT MET'}", flush=True)
    print(f"  largest: {worst:.2f} B/bar (target: none above 64)")


if __name__ == "__main__":
    main()
