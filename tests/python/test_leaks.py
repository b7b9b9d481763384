"""Long runs of the main paths leave memory flat: resident size, live objects and
allocated blocks stay level after a warm-up. Indicator histories grow by design, so
every round builds its objects anew and drops them."""
import contextlib
import gc
import inspect
import math
import os
import sys
from datetime import datetime, timedelta, timezone

import _lib
import kelvane_core as kc

T0 = datetime(2024, 1, 1, tzinfo=timezone.utc)
BARS = 2000
# The sanitizer keeps freed blocks in quarantine, so resident size says nothing there.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")
PAGE = os.sysconf("SC_PAGE_SIZE")
INDICATORS = [c for c in vars(_lib).values() if isinstance(c, type) and c.__name__.startswith("Incr_fn_")]


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


def snapshot():
    gc.collect()
    return resident_bytes(), len(gc.get_objects()), sys.getallocatedblocks()


def bars(n=BARS):
    out = []
    for i in range(n):
        o = 100.0 + math.sin(i / 7.0) * 10
        out.append(kc.OhlcvBar(T0 + timedelta(hours=i), T0 + timedelta(hours=i + 1), o, o + 2.0, o - 2.0,
                               o + math.cos(i / 3.0), 1000.0 + i))
    return out


BAR_LIST = bars()


def assert_flat(run, rounds, windows=3, rss_slack=4 << 20, object_slack=20, block_slack=500):
    """`run` repeated: after a warm-up of `rounds`, some window of `rounds` more leaves every
    figure within its slack. Caches of the interpreter and of pandas fill during the first
    windows; a leak grows in every window, by at least its count of calls."""
    for _ in range(rounds):
        run()
    grown = []
    for _ in range(windows):
        before = snapshot()
        for _ in range(rounds):
            run()
        grown.append([after - start for after, start in zip(snapshot(), before)])
    rss, objects, blocks = (min(g[k] for g in grown) for k in range(3))
    assert objects <= object_slack, f"live objects grew by {objects} in each window of {rounds} rounds: {grown}"
    assert blocks <= block_slack, f"allocated blocks grew by {blocks} in each window of {rounds} rounds: {grown}"
    if not UNDER_ASAN:
        assert rss <= rss_slack, f"resident size grew by {rss >> 10} KiB in each window of {rounds} rounds: {grown}"


@contextlib.contextmanager
def stdout_silenced():
    """The report writes to the process's standard output handle, not to sys.stdout."""
    sys.stdout.flush()
    saved = os.dup(1)
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(devnull, 1)
        yield
    finally:
        os.dup2(saved, 1)
        os.close(saved)
        os.close(devnull)


def series_round():
    o = kc.Ohlcv.from_bars(BAR_LIST)
    o.push_many(BAR_LIST[:100])
    o.push(BAR_LIST[0])
    o.extend(o.ref())
    o.sort(True)
    o.reverse()
    assert len(o.bars) == len(o.close) == len(o.open_time) == 2 * (BARS + 101)
    o.slice(slice(10, 500, 3))
    o.head(50).tail(10)
    o[5], o[-1], o.timeframe, o.sanity_check(), o.pop(), o.shift()
    o.resample(kc.Timeframe.Days(1), True)
    for bar in o.head(200):
        bar.to_dict()
    kc.Ohlcv.from_pandas(o.head(300).to_pandas())
    ctx = kc.Ctx(o, kc.Sym.BTC_USD())
    for _ in ctx:
        ctx.bar
    ctx.reset()
    ctx.skip(kc.CtxSkip.bars(100))
    ctx.copy().ref()


def test_building_and_reading_a_series_leaks_nothing():
    assert_flat(series_round, rounds=40)


def series_inputs(cls):
    """collect's keyword inputs: a list for every series parameter, the defaults for the rest."""
    params = inspect.signature(cls.collect).parameters
    return {name: [float(i % 17) for i in range(BARS)] for name, p in params.items()
            if name.endswith("_src")}


def indicators_round():
    store = kc.Ohlcv.from_bars(BAR_LIST)
    for cls in INDICATORS:
        ctx = kc.Ctx(store, kc.Sym.BTC_USD())
        cls(ctx).collect(**series_inputs(cls))
        ctx = kc.Ctx(store)
        ind = cls(ctx)
        for _ in range(50):
            ctx.next()
            ind.next()


def test_every_indicator_collect_leaks_nothing():
    assert INDICATORS
    assert_flat(indicators_round, rounds=15)


def backtest_round():
    ctx = kc.Ctx(kc.Ohlcv.from_bars(BAR_LIST[:500]), kc.Sym.BTC_USD())
    bt = kc.Backtest(ctx, initial_capital=10000.0)
    script = [kc.Signal.Long(), kc.Signal.Hold(), kc.Signal.Size(2.0), kc.Signal.Close_all(),
              kc.Signal.Short(), kc.Signal.Equity_pct(0.5), kc.Signal.Hold()]
    bt.signal_list([script[i % len(script)] for i in range(250)])
    bt.signal_dict({i: script[i % len(script)] for i in range(250, 400, 3)})
    bt.skip(kc.CtxSkip.end())
    for name, attr in vars(kc.Backtest).items():
        if type(attr).__name__ == "getset_descriptor":
            getattr(bt, name)
    for t in bt.trades:
        t.to_dict()
        t.entry.to_dict()
    bt.sharpe_ratio(0.01), bt.sortino_ratio(0.01)
    bt.to_pine()
    with stdout_silenced():
        bt.display()
    kc.sharpe_ratio(0.1, 0.2, 0.0), kc.expectancy(bt.pnl_list)


def test_a_backtest_with_its_results_leaks_nothing():
    assert_flat(backtest_round, rounds=30)


class Raising:
    def __float__(self):
        raise ValueError("no")

    def __index__(self):
        raise ValueError("no")


def error_round():
    """Failing calls: the errors, their chained causes and the half-converted arguments are freed."""
    ctx = kc.Ctx(kc.Ohlcv.from_bars(BAR_LIST[:20]))
    store = kc.Ohlcv()
    calls = [
        lambda: kc.OhlcvBar(open="x"), lambda: kc.OhlcvBar(T0.replace(tzinfo=None)),
        lambda: kc.OhlcvBar(open=Raising()),
        lambda: kc.Ohlcv.from_bars([BAR_LIST[0], 5]), lambda: store.push_many(BAR_LIST[:10] + [None]),
        lambda: store.head(-1), lambda: store.slice(3), lambda: store[2**40], lambda: kc.Timeframe.from_str("?x"),
        lambda: kc.Timeframe.Days(2**70), lambda: kc.Timeframe.Years(2**40).duration, lambda: kc.Ctx(5),
        lambda: kc.Ctx(store, sym=3), lambda: ctx.skip(None), lambda: next(iter(kc.Ctx())),
        lambda: kc.Sym.from_dict({}), lambda: kc.SymKind.from_str(b"x"), lambda: kc.Ctx(bogus=1),
    ]
    for cls in INDICATORS:
        calls += [lambda cls=cls: cls(None), lambda cls=cls: cls(ctx).collect("text"),
                  lambda cls=cls: cls(ctx).next(*[Raising()] * len(inspect.signature(cls.next).parameters))]
    calls += [lambda: kc.Backtest(ctx, initial_capital="x"), lambda: kc.Backtest(ctx).signal_list([1, 2]),
              lambda: kc.Signal.Size(Raising()), lambda: kc.expectancy("abc"), lambda: kc.pnl(None, 1, 2)]
    for call in calls:
        for _ in range(3):
            with contextlib.suppress(Exception):
                call()


def test_failing_calls_leak_nothing():
    assert_flat(error_round, rounds=40)
