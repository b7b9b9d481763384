"""Timing shared by the benchmark scripts."""
import time


def best_of(fn, repeat=3):
    """The least wall time of `repeat` runs of fn(), in nanoseconds."""
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter_ns()
        fn()
        best = min(best, time.perf_counter_ns() - t0)
    return best
