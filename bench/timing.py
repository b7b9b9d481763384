"""Timing shared by the benchmark scripts.

The machine is shared and noisy: a speed is reported as a ratio to a yardstick
timed in the same process, the two run in alternation (interleaved rounds),
and the median of the per-round ratios is the figure."""
import statistics
import time


def best_of(fn, repeat=3):
    """The least wall time of `repeat` runs of fn(), in nanoseconds."""
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter_ns()
        fn()
        best = min(best, time.perf_counter_ns() - t0)
    return best


def once(fn):
    """Wall time of one run of fn(), in nanoseconds (its result is dropped inside the timing)."""
    t0 = time.perf_counter_ns()
    fn()
    return time.perf_counter_ns() - t0


def interleaved(fns, rounds=7):
    """{name: [ns per round]}: every fn of the dict runs once per round, in turn."""
    times = {name: [] for name in fns}
    for _ in range(rounds):
        for name, fn in fns.items():
            times[name].append(once(fn))
    return times


def median_ratio(times, name, yardstick):
    """Median over the rounds of times[name] / times[yardstick]."""
    return statistics.median(a / b for a, b in zip(times[name], times[yardstick]))


def median_ns(times, name, per=1):
    """Median time of one round of `name`, divided by `per` (for example per bar)."""
    return statistics.median(times[name]) / per


def verdict(ratio, target):
    return "met" if ratio <= target else "NOT MET"
