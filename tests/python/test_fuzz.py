"""Seeded random calls over the whole Python surface of both modules.

Every class, constructor, static method, method, slot, property and module function is
found by introspection, so classes added later are fuzzed with no edit here. Arguments
are drawn from wrong and edge kinds (None, texts, bytes, huge ints, NaN, infinities,
-0.0, empty and nested sequences, dicts, objects whose conversion hooks raise or call
back into the system, datetime subclasses, naive and non-UTC datetimes, objects of the
other classes) and from plausible values, so that calls also get past the argument
checks. A call must return or raise a standard exception; the process must neither
crash nor hang; every fixture must stay usable.

The fuzz runs in a child process (this file run as a script) so that a crash or a hang
fails the test with the child's output and the last calls it made. Environment:
KELVANE_FUZZ_CALLS (default 100000, split over four shards, each with the seed plus its
number) and KELVANE_FUZZ_SEED (default fixed).
"""
import copy
import datetime as dt
import gc
import inspect
import math
import os
import pickle
import random
import re
import subprocess
import sys
import types
import warnings

import pytest

DEFAULT_CALLS = 100_000
DEFAULT_SEED = 20240611
FUZZ_SHARDS = 4
WORLD_CALLS = 1000  # calls before the fixtures are checked and rebuilt
HOOK_DEPTH = 1
UTC = dt.timezone.utc
T0 = dt.datetime(2024, 1, 1, tzinfo=UTC)
HOUR = dt.timedelta(hours=1)
NAN = math.nan
BORROW_ERRORS = ("Already borrowed", "Already mutably borrowed")


# ---------------------------------------------------------------- the test (parent side)

def shard_calls(calls, shard):
    """This shard's part of the calls: an even split, the remainder to the first shards."""
    return calls // FUZZ_SHARDS + (1 if shard < calls % FUZZ_SHARDS else 0)


# The calls are split into shards with seeds of their own, so that a parallel run spreads
# them over several workers; each shard is a child of its own, reproduced alone from the
# seed and count it prints.
@pytest.mark.parametrize("shard", range(FUZZ_SHARDS))
def test_fuzz_surface(shard, tmp_path, capsys):
    calls = shard_calls(int(os.environ.get("KELVANE_FUZZ_CALLS", DEFAULT_CALLS)), shard)
    seed = int(os.environ.get("KELVANE_FUZZ_SEED", DEFAULT_SEED)) + shard
    trace = tmp_path / "trace.txt"
    env = dict(os.environ, PYTHONHASHSEED="0", PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    cmd = [sys.executable, "-X", "faulthandler", __file__, str(calls), str(seed), str(trace)]
    try:
        proc = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=600)
        out, code = proc.stderr.decode(errors="replace"), proc.returncode
    except subprocess.TimeoutExpired as e:
        out, code = (e.stderr or b"").decode(errors="replace") + "\n(timed out)", "timeout"
    last = trace.read_text(errors="replace").splitlines()[-15:] if trace.exists() else []
    with capsys.disabled():  # the count and the seed belong in every log
        print(f"\n{out.strip()}")
    reproduce = f"python {__file__} {calls} {seed}"
    assert code == 0, (f"fuzz child failed ({code}), seed {seed}; reproduce: {reproduce}\n{out[-6000:]}\n"
                       "last calls:\n" + "\n".join(last))
    assert f"fuzz: {calls} calls, seed {seed}" in out


# ---------------------------------------------------------------- argument kinds (child side)

class HookError(Exception):
    """Raised by the conversion hooks below; it must reach the caller unchanged."""


HOOK_EXCEPTIONS = [HookError, ValueError, KeyError, ZeroDivisionError, OverflowError, TypeError, IndexError,
                   AttributeError, RuntimeError, StopIteration]


class Raises:
    """Every conversion hook raises `exc`."""

    def __init__(self, exc):
        self.exc = exc

    def _raise(self, *a):
        raise self.exc("hook")

    __float__ = __index__ = __bool__ = __len__ = __getitem__ = __iter__ = __int__ = __eq__ = __hash__ = _raise
    __lt__ = __str__ = __getattr__ = _raise


class FloatRaises:
    def __float__(self):
        raise HookError("float")


class IndexRaises:
    def __index__(self):
        raise HookError("index")


class BoolRaises:
    def __bool__(self):
        raise HookError("bool")


class WrongReturns:
    """Hooks that return the wrong type: the interpreter itself refuses them."""

    def __float__(self):
        return "1.0"

    def __index__(self):
        return 1.5

    def __bool__(self):
        return 2


class Number:
    """A valid number through its hooks, which first call back into the system."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        mischief()
        return float(self.value)

    def __index__(self):
        mischief()
        return int(self.value)

    def __bool__(self):
        mischief()
        return bool(self.value)


class Clearing:
    """A float whose conversion empties the list it sits in."""

    def __init__(self, owner):
        self.owner = owner

    def __float__(self):
        self.owner.clear()
        gc.collect(0)
        return 1.0

    __index__ = lambda self: int(self.__float__())  # noqa: E731


class LyingSeq:
    """A sequence whose length promises more items than it has."""

    def __init__(self, length, items):
        self.length, self.items = length, items

    def __len__(self):
        return self.length

    def __getitem__(self, i):
        if isinstance(i, slice):
            return self.items[i]
        return self.items[i]


class ReentrantSeq:
    """A sequence whose reads call back into the system."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        mischief()
        return len(self.items)

    def __getitem__(self, i):
        mischief()
        return self.items[i]


class Bag:
    """An object carrying chosen attributes (for readers of attributes such as from_dict)."""

    def __init__(self, **attrs):
        self.__dict__.update(attrs)


class GetattrRaises:
    def __getattr__(self, name):
        raise ValueError(name)


class ZeroOffset(dt.tzinfo):
    """UTC in all but identity; its name is chosen."""

    def __init__(self, name="UTC"):
        self.name = name

    def utcoffset(self, d):
        return dt.timedelta(0)

    def tzname(self, d):
        return self.name

    def dst(self, d):
        return dt.timedelta(0)


class RaisingTz(dt.tzinfo):
    def utcoffset(self, d):
        raise HookError("utcoffset")

    def tzname(self, d):
        raise HookError("tzname")

    def __eq__(self, other):
        raise HookError("eq")

    __hash__ = object.__hash__


class SubDatetime(dt.datetime):
    pass


class BadSubDatetime(dt.datetime):
    """Subtraction gives something that is not a timedelta."""

    def __sub__(self, other):
        return 5


class HugeSubDatetime(dt.datetime):
    def __sub__(self, other):
        return dt.timedelta.max


class TzRaisesDatetime(dt.datetime):
    @property
    def tzinfo(self):
        raise HookError("tzinfo")


class SubDelta(dt.timedelta):
    pass


def datetimes():
    return [
        T0, T0 + 5 * HOUR, T0 - dt.timedelta(days=3), T0 + dt.timedelta(microseconds=1),
        dt.datetime(2024, 1, 1), dt.datetime(2024, 1, 1, tzinfo=dt.timezone(dt.timedelta(hours=5))),
        dt.datetime(2024, 1, 1, tzinfo=dt.timezone(dt.timedelta(0), "UTC")),
        dt.datetime(2024, 1, 1, tzinfo=ZeroOffset()), dt.datetime(2024, 1, 1, tzinfo=ZeroOffset("GMT")),
        dt.datetime(2024, 1, 1, tzinfo=RaisingTz()),
        dt.datetime.min.replace(tzinfo=UTC), dt.datetime.max.replace(tzinfo=UTC), dt.datetime(1970, 1, 1, tzinfo=UTC),
        dt.datetime(1969, 12, 31, 23, 59, 59, 999999, tzinfo=UTC),
        SubDatetime(2024, 1, 2, tzinfo=UTC), BadSubDatetime(2024, 1, 2, tzinfo=UTC),
        HugeSubDatetime(2024, 1, 2, tzinfo=UTC), TzRaisesDatetime(2024, 1, 2, tzinfo=UTC),
        dt.date(2024, 1, 1), dt.time(12, 0),
    ]


def durations():
    return [dt.timedelta(0), HOUR, dt.timedelta(days=1), dt.timedelta(days=7), dt.timedelta(seconds=-1),
            dt.timedelta(microseconds=1), dt.timedelta.max, dt.timedelta.min, dt.timedelta(days=30),
            SubDelta(minutes=5), dt.timedelta(days=365)]


INTS = [0, 1, -1, 2, 3, 5, 14, 100, 2**31, 2**32, 2**53 + 1, 2**63 - 1, 2**63, -2**63, -2**63 - 1, 2**64,
        10**30, -10**30, True, False]
FLOATS = [0.0, -0.0, 1.0, 1.5, -2.5, 100.0, NAN, -NAN, math.inf, -math.inf, 1e308, -1e308, 5e-324, 1e-300,
          2.0**63, 0.1]
SLICES = [slice(None), slice(1, 3), slice(-2, None), slice(None, None, -1), slice(0, 10**20), slice(None, None, 0),
          slice(5, 1), slice(None, None, 3), slice(-10**20, 10**20, -2), slice("a"), slice(1.5, 2), slice(None, -1, 2)]
TEXTS = ["", "x", "1D", "5m", "15m", "1h", "4h", "1W", "1M", "1Y", "3T", "2R", "0D", "-1D", "1", "D", "?",
         "99999999999999999999D", "1.5D", "UTC", "Stock", "Crypto", "Future", "BTC", "\x00", "\u00e9",
         "\U0001f600", "\ud800", "x" * 300, " 1D", "1d"]


class Values:
    """The pool of argument values, rebuilt with each world."""

    def __init__(self, rng, world):
        self.rng, self.world = rng, world
        np = world.np
        self.static = (
            [None, Ellipsis, NotImplemented, object(), object, int, len, 1 + 2j, b"", b"1D", bytearray(b"x"),
             memoryview(b"ab"), set(), frozenset([1]), {}, {"a": 1}, {0: None}, {-1: 1.0}, {2**70: 1},
             [], (), [[]], [()], [1.0, 2.0], (1, 2, 3), [NAN] * 5, [None] * 4, [[1.0], [2.0]], ["a", "b"],
             [True, False, None], list(range(20)), [float(i) for i in range(30)], range(0), range(7), iter([1.0]),
             (x for x in [1.0, 2.0]), *map(Raises, HOOK_EXCEPTIONS), FloatRaises(), IndexRaises(),
             BoolRaises(), WrongReturns(), Number(1), Number(3), Number(0), Number(2.5), LyingSeq(5, [1.0]),
             LyingSeq(10**6, []), LyingSeq(2**62, [1.0]), LyingSeq(-1, []), ReentrantSeq([1.0, 2.0, 3.0]), GetattrRaises(),
             Bag(), Bag(open=1.0, close=2.0), dt.timezone.utc, math.pi]
            + SLICES + INTS + FLOATS + TEXTS + datetimes() + durations())
        if np is not None:
            self.static += [np.float64(NAN), np.float64(1.5), np.int64(7), np.int32(-3), np.uint64(2**64 - 1),
                            np.bool_(True), np.bool_(False), np.array([1.0, 2.0]), np.array([]),
                            np.array([[1.0]]), np.datetime64("2024-01-01")]

    def any(self, depth=0):
        rng = self.rng
        r = rng.random()
        if r < 0.55:
            return rng.choice(self.static)
        if r < 0.8:
            return self.world.any_object()
        if r < 0.85:
            lst = []
            lst.extend(Clearing(lst) for _ in range(rng.randrange(1, 6)))
            return lst
        if r < 0.92 and depth < 2:
            return [self.any(depth + 1) for _ in range(rng.randrange(0, 6))]
        if r < 0.95 and depth < 2:
            return tuple(self.any(depth + 1) for _ in range(rng.randrange(0, 4)))
        if r < 0.97 and depth < 2:
            return {self.any_key(): self.any(depth + 1) for _ in range(rng.randrange(0, 4))}
        return Bag(**{name: self.any(depth + 1) for name in rng.sample(self.world.attribute_names,
                                                                        min(5, len(self.world.attribute_names)))})

    def any_key(self):
        return self.rng.choice([0, 1, 2, 5, -1, 10**20, "a", None, 1.5, (1,)])

    def bar(self):
        rng = self.rng
        if rng.random() < 0.1:
            return extreme_bar(self.world.kc, rng)
        k = rng.randrange(-3, 60)
        o = 10.0 + rng.random() * 5
        return self.world.kc.OhlcvBar(T0 + k * HOUR, T0 + (k + 1) * HOUR, o, o + 1, o - 1,
                                      o + rng.choice([-0.5, 0.5, NAN]), rng.choice([10.0, 0.0, NAN]))

    def plausible(self, name):
        """A value that the parameter could take, judged by its name."""
        rng, w, kc = self.rng, self.world, self.world.kc
        n = re.sub(r"^_\d+_", "", name)
        floats = lambda k: [rng.choice([1.0, 2.0, 3.5, NAN, 10.0, -1.0]) for _ in range(k)]  # noqa: E731
        if n == "ctx":
            return w.pick(kc.Ctx)
        if n in ("ohlcv", "df"):
            return w.pick(kc.Ohlcv) if n == "ohlcv" or w.pd is None else rng.choice(w.frames)
        if n == "other":
            return rng.choice([w.pick(kc.Ohlcv), self.bar()])
        if n == "sym":
            return w.pick(kc.Sym)
        if n == "bar":
            return self.bar()
        if n == "bars":
            return rng.choice([[self.bar() for _ in range(rng.randrange(0, 6))], rng.randrange(-2, 8)])
        if n == "signal":
            return w.pick(kc.Signal)
        if n == "signals":
            sigs = [rng.choice([w.pick(kc.Signal), None]) for _ in range(rng.randrange(0, 8))]
            return rng.choice([sigs, {i: s for i, s in enumerate(sigs) if s is not None}])
        if n == "slice":
            return rng.choice(SLICES)
        if n in ("key", "index"):
            return rng.choice([rng.randrange(-50, 50)] * 3 + [rng.choice(INTS), rng.choice(SLICES)])
        if n == "skip":
            return w.pick(kc.CtxSkip)
        if n == "timeframe":
            return rng.choice([w.pick(kc.Timeframe)] * 3 + [rng.choice(TEXTS[:12])])
        if n in ("duration",):
            return rng.choice(durations())
        if n in ("open_time", "close_time"):
            return T0 + rng.randrange(-3, 60) * HOUR
        if n in ("dict", "obj"):
            return rng.choice([w.pick(kc.Sym), self.bar(), Bag(**self.bar().to_dict())])
        if n in ("align_utc", "ascending", "biased", "handle_na", "process_orders_on_close", "debug") \
                or rng.random() < 0.05:
            return rng.choice([True, False, None])
        if n in ("kind", "timeframe"):
            return rng.choice(TEXTS)
        if n.endswith("src"):
            return rng.choice([rng.choice(FLOATS), floats(rng.randrange(0, 50))])
        if "length" in n or "period" in n or n in ("count", "bar_index", "value") or n.endswith(("_bars", "_count",
                                                                                                  "_trades")):
            return rng.choice([rng.randrange(-2, 30), None, rng.choice(INTS)])
        if rng.random() < 0.2:
            return rng.choice([floats(rng.randrange(0, 40)), [rng.random() < 0.5 for _ in range(20)]])
        return rng.choice([rng.uniform(-100, 100), rng.randrange(0, 50), rng.choice(FLOATS), None])

    def for_param(self, name, plausibility):
        return self.plausible(name) if self.rng.random() < plausibility else self.any()


# ---------------------------------------------------------------- the surface

OPS = ["repr", "str", "hash", "bool", "eq", "lt", "copy", "deepcopy", "pickle", "setattr", "class", "format",
       "dir", "iter"]
SKIPPED_DUNDERS = {"__doc__", "__module__", "__new__", "__text_signature__", "__dict__", "__weakref__",
                   "__qualname__"}


def params_of(fn):
    """Parameter names from the text signature, without $self; positional-only ones are marked."""
    try:
        sig = inspect.signature(fn)
    except (TypeError, ValueError):
        return None
    return [p.name + ("/" if p.kind == p.POSITIONAL_ONLY else "") for p in sig.parameters.values()
            if p.name not in ("self", "$self")]


class Member:
    __slots__ = ("cls", "name", "kind", "params", "calls")

    def __init__(self, cls, name, kind, params):
        self.cls, self.name, self.kind, self.params, self.calls = cls, name, kind, params, 0

    def __str__(self):
        owner = self.cls.__name__ if self.cls is not None else "<module>"
        return f"{owner}.{self.name}[{self.kind}]"


def members_of(cls):
    out = [Member(cls, "__new__", "ctor", params_of(cls))] if has_constructor(cls) else []
    for name, attr in vars(cls).items():
        if name in SKIPPED_DUNDERS:
            continue
        kind = type(attr).__name__
        if isinstance(attr, staticmethod):
            out.append(Member(cls, name, "static", params_of(getattr(cls, name))))
        elif kind in ("getset_descriptor", "member_descriptor", "property"):
            out.append(Member(cls, name, "property", [name]))
        elif kind in ("method_descriptor", "wrapper_descriptor", "function", "classmethod_descriptor"):
            params = params_of(getattr(cls, name))
            out.append(Member(cls, name, "method", params if params is not None else ["a", "b"]))
    out.append(Member(cls, "ops", "op", []))
    return out


def has_constructor(cls):
    try:
        cls()
    except TypeError as e:
        return not str(e).startswith("No constructor defined")
    except Exception:
        pass
    return True


class World:
    """The fixtures: stores, cursors, instruments, indicators and backtests, and every object met."""

    def __init__(self, rng, kc, lib, np, pd):
        self.rng, self.kc, self.lib, self.np, self.pd = rng, kc, lib, np, pd
        self.classes = [o for m in (kc, lib) for o in vars(m).values() if isinstance(o, type) and own(o)]
        self.attribute_names = sorted({n for c in self.classes for n, a in vars(c).items()
                                       if type(a).__name__ == "getset_descriptor"} | {"time", "open_time"})
        self.objects = {}
        self.fixtures = []
        self.frames = []
        self.build()

    def add(self, obj):
        t = type(obj)
        if not own(t):
            return
        if t not in self.classes:
            self.classes.append(t)  # met only as a result, like the store's iterator
        bucket = self.objects.setdefault(t, [])
        if len(bucket) < 12:
            bucket.append(obj)
        else:
            bucket[self.rng.randrange(12)] = obj

    def pick(self, cls):
        bucket = self.objects.get(cls)
        return self.rng.choice(bucket) if bucket else None

    def any_object(self):
        bucket = self.objects[self.rng.choice(list(self.objects))]
        return self.rng.choice(bucket)

    def build(self):
        kc, rng = self.kc, self.rng
        self.objects.clear()
        bars = [kc.OhlcvBar(T0 + i * HOUR, T0 + (i + 1) * HOUR, 10.0 + i % 7, 12.0 + i % 5, 9.0 - i % 3,
                            10.5 + (i * 7) % 5, 100.0 + i) for i in range(40)]
        stores = [kc.Ohlcv.from_bars(bars[:n]) for n in (0, 1, 3, 12, 40)]
        stores.append(kc.Ohlcv.from_bars([extreme_bar(kc, rng) for _ in range(12)]))
        ctxs = [kc.Ctx(s, kc.Sym.BTC_USD()) for s in stores] + [kc.Ctx(), kc.Ctx(stores[3].ref(), kc.Sym())]
        ctxs.append(kc.Ctx(stores[rng.choice([3, 5])], extreme_sym(kc, rng)))
        for o in bars[:5] + stores + ctxs:
            self.add(o)
        # Every other class: through its constructor on a cursor or with no arguments,
        # and through its static constructors with plausible arguments.
        values = Values(rng, self)
        for cls in list(self.classes):
            for args in ([c] for c in ctxs[1:5] + ctxs[-1:] + [ctxs[5]]):
                try:
                    self.add(cls(*args))
                except Exception:
                    break
            try:
                self.add(cls())
            except Exception:
                pass
            for m in members_of(cls):
                if m.kind == "static":
                    for _ in range(3):
                        try:
                            self.add(getattr(cls, m.name)(*[values.plausible(p) for p in m.params or []]))
                        except Exception:
                            pass
            for name, attr in vars(cls).items():
                if isinstance(attr, cls):
                    self.add(attr)
        bt = kc.Backtest(kc.Ctx(kc.Ohlcv.from_bars(bars[:20]), kc.Sym.BTC_USD()))
        script = [kc.Signal.Long(), kc.Signal.Hold(), kc.Signal.Close_all(), kc.Signal.Size(2.0),
                  kc.Signal.Short(), kc.Signal.Hold()]
        for i, _ in enumerate(bt):
            bt.signal(script[i % len(script)])
        self.add(bt)
        for t in bt.trades:
            self.add(t)
            self.add(t.entry)
        self.fixtures = [o for bucket in self.objects.values() for o in bucket]
        if self.pd is not None:
            df = stores[3].to_pandas()
            self.frames = [df, df.iloc[:0], df.drop(columns=["volume"]), df.astype({"open": object}),
                           df.rename(columns={"open_time": "time"}), self.pd.DataFrame({"open": [1.0]}),
                           df.assign(close=["x"] * len(df)), self.extreme_times(df)]
        self.values = values


    def extreme_times(self, df):
        """The earliest and latest datetime64 ticks, in several units."""
        pd = self.pd
        ticks = pd.Series([pd.Timestamp.min, pd.Timestamp.max, pd.NaT] * 4).dt.tz_localize("UTC")
        frame = df.iloc[:0].reindex(range(len(ticks)))
        frame["open_time"] = ticks
        frame["close_time"] = ticks.dt.as_unit(self.rng.choice(["s", "ms", "us", "ns"]))
        return frame


def extreme_bar(kc, rng):
    """A bar at the ends of the time range or without times, with extreme prices."""
    times = [None, dt.datetime.min.replace(tzinfo=UTC), dt.datetime.max.replace(tzinfo=UTC), T0,
             dt.datetime(1969, 12, 31, 23, 59, 59, 999999, tzinfo=UTC), T0 + 10**5 * HOUR]
    prices = [0.0, -0.0, NAN, math.inf, -math.inf, 1e308, -5.0, 5e-324, 100.0, 101.5]
    return kc.OhlcvBar(rng.choice(times), rng.choice(times), *(rng.choice(prices) for _ in range(5)))


def extreme_sym(kc, rng):
    """An instrument whose rounding figures are zero, negative, tiny, huge or missing."""
    sym = kc.Sym.BTC_USD()
    figures = [0.0, -0.0, NAN, math.inf, -1.0, 1e-300, 1e300, 0.5, 5e-324]
    sym.min_tick, sym.min_qty, sym.price_scale, sym.point_value = (rng.choice(figures) for _ in range(4))
    sym.currency = rng.choice([None, "", "\u00e9\n\"\\"])
    return sym


def own(t):
    return isinstance(t, type) and (t.__module__ == "kelvane_core" or t.__name__.startswith("Incr_fn_"))


# ---------------------------------------------------------------- calling

class Fuzzer:
    def __init__(self, seed, trace_path):
        import _lib
        import kelvane_core as kc
        try:
            import numpy as np
        except ImportError:
            np = None
        try:
            import pandas as pd
        except ImportError:
            pd = None
        self.kc, self.lib = kc, _lib
        self.rng = random.Random(seed)
        self.world = World(self.rng, kc, _lib, np, pd)
        self.functions = [Member(None, name, "function", params_of(f)) for m in (kc, _lib)
                          for name, f in vars(m).items() if isinstance(f, types.BuiltinFunctionType)]
        self.members = list(self.functions)
        self.known = set()
        self.members_by_class = {}
        self.outer = None
        self.refresh_members()
        self.trace = open(trace_path, "w", buffering=1) if trace_path else None
        self.failures = {}
        self.outcomes = {"returned": 0, "raised": 0}
        self.depth = 0

    def refresh_members(self):
        for cls in self.world.classes:
            if cls not in self.known:
                self.known.add(cls)
                own = [m for m in members_of(cls) if m.kind in ("method", "property", "op")]
                self.members_by_class[cls] = own
                self.members += members_of(cls)

    def fail(self, key, detail):
        entry = self.failures.setdefault(key, [0, detail])
        entry[0] += 1

    def arguments(self, member):
        rng, values = self.rng, self.world.values
        params = member.params if member.params is not None else ["a/", "b/", "c/"]
        names = [p.rstrip("/") for p in params]
        # Some calls are mostly plausible, to get past the argument checks; others mostly wrong.
        plausibility = rng.choice([1.0, 0.8, 0.5, 0.2])
        count = rng.choice([len(params)] * 4 + list(range(len(params) + 1)))
        if rng.random() < 0.05:
            count = len(params) + rng.randrange(1, 3)
        keywords = [n for p, n in zip(params, names) if not p.endswith("/")]
        kwargs = {}
        if keywords and rng.random() < 0.4:
            # The tail of the parameters by keyword, sometimes one twice (by position too).
            count = min(count, len(params))
            start = max(0, count - (1 if rng.random() < 0.1 else 0))
            for name in names[start:]:
                if name in keywords and rng.random() < 0.8:
                    kwargs[name] = values.for_param(name, plausibility)
        args = [values.for_param(names[i] if i < len(names) else "extra", plausibility) for i in range(count)]
        if rng.random() < 0.03:
            kwargs[rng.choice(["bogus", "self", "ctx", ""])] = values.any()
        return args, kwargs

    def receiver(self, member):
        return self.world.pick(member.cls)

    def invoke(self, member, recv, args, kwargs):
        cls, name, kind = member.cls, member.name, member.kind
        if kind == "function":
            return getattr(self.kc if hasattr(self.kc, name) else self.lib, name)(*args, **kwargs)
        if kind == "ctor":
            return cls(*args, **kwargs)
        if kind == "static":
            return getattr(cls, name)(*args, **kwargs)
        if recv is None:
            return None
        if kind == "property":
            r = self.rng.random()
            if r < 0.6:
                return getattr(recv, name)
            if r < 0.9:
                return setattr(recv, name, args[0] if args else self.world.values.plausible(name))
            return delattr(recv, name)
        if kind == "method":
            return getattr(recv, name)(*args, **kwargs)
        other = self.world.values.any()
        op = self.rng.choice(OPS)
        return {
            "repr": repr, "str": str, "hash": hash, "bool": bool, "dir": dir,
            "eq": lambda o: o == other, "lt": lambda o: o < other, "copy": copy.copy,
            "deepcopy": copy.deepcopy, "pickle": pickle.dumps, "format": lambda o: format(o, "x"),
            "setattr": lambda o: setattr(o, "not_an_attribute", 1),
            "class": lambda o: setattr(o, "__class__", type(self.world.any_object())),
            "iter": lambda o: [x for _, x in zip(range(3), iter(o))],
        }[op](recv)

    def call(self, member, top, recv=None):
        if recv is None and member.kind not in ("function", "ctor", "static"):
            recv = self.receiver(member)
        args, kwargs = self.arguments(member)
        if top:
            self.outer = recv
        if top and self.trace:
            self.trace.write(f"{member} on {type(recv).__name__} args={describe(args)} kwargs={describe(kwargs)}\n")
        try:
            result = self.invoke(member, recv, args, kwargs)
        except BaseException as e:  # noqa: B902 - any escape is judged below
            if top:
                self.judge(member, e, recv, args, kwargs)
            return
        if top:
            self.outcomes["returned"] += 1
        self.collect(result)

    def collect(self, result):
        if own(type(result)):
            self.world.add(result)
        elif isinstance(result, (list, tuple)) and result and own(type(result[0])):
            self.world.add(self.rng.choice(result))

    def judge(self, member, e, recv, args, kwargs):
        self.outcomes["raised"] += 1
        t = type(e)
        standard = t.__module__ == "builtins" and isinstance(e, Exception) and not isinstance(e, SystemError)
        foreign = t.__module__.split(".")[0] in ("pandas", "numpy")
        if not (standard or foreign or isinstance(e, HookError)):
            self.fail(f"{member}: {t.__module__}.{t.__name__}", f"{e!r}")
        elif isinstance(e, RuntimeError) and str(e) in BORROW_ERRORS and not passed_to_itself(recv, args, kwargs):
            self.fail(f"{member}: borrow left taken", f"{e!r}")
        elif isinstance(e, MemoryError):
            self.fail(f"{member}: MemoryError", f"{e!r}")

    def hook(self):
        """Called from conversion hooks: one nested call, whose outcome is not judged."""
        if self.depth >= HOOK_DEPTH or self.rng.random() < 0.5:
            return
        self.depth += 1
        try:
            outer = self.outer
            if outer is not None and self.rng.random() < 0.6:
                # Back into the object whose call is converting this argument.
                own_members = self.members_by_class.get(type(outer), [])
                if own_members:
                    self.call(self.rng.choice(own_members), top=False, recv=outer)
                    return
            self.call(self.rng.choice(self.members), top=False)
        finally:
            self.depth -= 1

    def sanity(self):
        """Every fixture still answers: repr, every property, every method without parameters."""
        kc = self.kc
        for obj in self.world.fixtures:
            cls = type(obj)
            try:
                if not isinstance(repr(obj), str):
                    self.fail(f"sanity {cls.__name__}: repr", "not a str")
            except Exception as e:
                self.fail(f"sanity {cls.__name__}: repr", repr(e))
            for m in members_of(cls):
                if m.kind == "property" or (m.kind == "method" and m.params == [] and not m.name.startswith("__")):
                    try:
                        getattr(obj, m.name) if m.kind == "property" else getattr(obj, m.name)()
                    except Exception as e:
                        if isinstance(e, (SystemError, MemoryError)) or str(e) in BORROW_ERRORS:
                            self.fail(f"sanity {m}", repr(e))
            try:
                self.consistent(obj)
            except Exception as e:
                self.fail(f"sanity {cls.__name__}: unusable", repr(e))

    def consistent(self, obj):
        """A store's views agree; a cursor steps over its whole store; an indicator collects."""
        kc, cls = self.kc, type(obj)
        if isinstance(obj, kc.Ohlcv):
            n = len(obj)
            if not (n == len(obj.bars) == len(obj.close) == len(list(obj))):
                self.fail("sanity Ohlcv: lengths disagree", str(n))
        elif isinstance(obj, kc.Ctx):
            obj.reset()
            steps = sum(1 for _ in obj)
            if steps != len(obj.ohlcv):
                self.fail("sanity Ctx: steps", f"{steps} != {len(obj.ohlcv)}")
        elif cls.__name__.startswith("Incr_fn_"):
            if not isinstance(obj.collect(), list):
                self.fail(f"sanity {cls.__name__}.collect", "not a list")

    def run(self, calls):
        gc.collect()
        for i in range(calls):
            if i and i % WORLD_CALLS == 0:
                self.sanity()
                self.world.build()
                self.refresh_members()
                gc.collect()
            member = self.rng.choice(self.members)
            member.calls += 1
            self.call(member, top=True)
        self.sanity()


def passed_to_itself(recv, args, kwargs):
    """The receiver is also an argument (as `o.extend(o)`): its borrow refuses the second use."""
    values = list(args) + list(kwargs.values())
    for v in list(values):
        if isinstance(v, (list, tuple)):
            values += v
        elif isinstance(v, dict):
            values += list(v.values())
    return recv is not None and any(v is recv for v in values)


def describe(value, depth=0):
    if isinstance(value, dict):
        return "{" + ", ".join(f"{describe(k, 1)}: {describe(v, 1)}" for k, v in list(value.items())[:4]) + "}"
    if isinstance(value, (list, tuple)) and depth < 2:
        inner = ", ".join(describe(v, depth + 1) for v in list(value)[:4])
        return f"{type(value).__name__}[{len(value)}]({inner})"
    if isinstance(value, (int, float, str, bytes, type(None))) and not isinstance(value, bool):
        return repr(value)[:40]
    if isinstance(value, dt.datetime):
        tz = vars(dt.datetime)["tzinfo"].__get__(value)  # the field, past any override
        return f"{type(value).__name__}({dt.datetime.__repr__(value.replace(tzinfo=None)) if tz is None else ''}"\
               f"{type(tz).__name__})"
    return type(value).__name__


_FUZZER = None


def mischief():
    if _FUZZER is not None:
        _FUZZER.hook()


def main(calls, seed, trace_path):
    global _FUZZER
    warnings.simplefilter("ignore")
    unraisable = []
    sys.unraisablehook = lambda u: unraisable.append(f"{u.exc_type.__name__}: {u.exc_value}")
    fuzzer = _FUZZER = Fuzzer(seed, trace_path)
    fuzzer.run(calls)
    _FUZZER = None
    never = [str(m) for m in fuzzer.members if m.calls == 0]
    report = sys.stderr
    print(f"fuzz: {calls} calls, seed {seed}; {len(fuzzer.members)} members of {len(fuzzer.known)} classes and "
          f"{len(fuzzer.functions)} functions; {fuzzer.outcomes['returned']} returned, "
          f"{fuzzer.outcomes['raised']} raised", file=report)
    problems = [f"{count} x {key}: {detail}" for key, (count, detail) in sorted(fuzzer.failures.items())]
    problems += [f"unraisable: {u}" for u in unraisable[:20]]
    if never and calls >= 20 * len(fuzzer.members):  # shorter runs may miss a member by chance
        problems.append(f"never called: {', '.join(never[:30])}")
    for p in problems:
        print(p, file=report)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] if len(sys.argv) > 3 else None))
