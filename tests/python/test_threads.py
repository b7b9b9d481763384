"""Threads: every thread-bound class refuses use from another thread and is leaked, with
an unraisable report, when dropped there; value classes and bar stores work from several
threads at once, and readers of a store that a writer changes never see a torn bar."""
import gc
import inspect
import re
import sys
import threading
import time
from datetime import datetime, timedelta, timezone

import pytest

import _lib
import kelvane_core as kc
from thread_support import outcome_in_thread

T0 = datetime(2024, 1, 1, tzinfo=timezone.utc)
HOUR = timedelta(hours=1)
INDICATORS = [c for c in vars(_lib).values() if isinstance(c, type) and c.__name__.startswith("Incr_fn_")]


def store(n=6):
    return kc.Ohlcv.from_bars([written_bar(k) for k in range(n)])


def written_bar(k):
    """Every field follows from k, so a bar mixing two writes is recognised."""
    return kc.OhlcvBar(T0 + k * HOUR, T0 + (k + 1) * HOUR, float(k), k + 1.0, k - 1.0, k + 0.5, 2.0 * k)


def key_of(bar):
    """The k a read bar was written with, or None when its fields disagree."""
    k = int(bar.open)
    fields = (bar.open_time, bar.close_time, bar.open, bar.high, bar.low, bar.close, bar.volume)
    return k if fields == (T0 + k * HOUR, T0 + (k + 1) * HOUR, float(k), k + 1.0, k - 1.0, k + 0.5, 2.0 * k) else None


# Thread-bound classes: a maker on a cursor, and the type name of their messages.
def bound_objects():
    ctx = kc.Ctx(store(), kc.Sym.BTC_USD())
    out = [(ctx, "kelvane_core::ctx_py::PyCtx"),
           (kc.Backtest(kc.Ctx(store(), kc.Sym.BTC_USD())), "kelvane_core::backtest_py::PyBacktest")]
    out += [(cls(kc.Ctx(store())), cls.__name__) for cls in INDICATORS]
    return out


BOUND = [(type(obj), name) for obj, name in bound_objects()]




def uses(obj):
    """Every way to call into the object: its methods (without arguments: the thread is
    checked first), its properties, and the slots it has."""
    cls = type(obj)
    out = {}
    for name, attr in vars(cls).items():
        kind = type(attr).__name__
        if kind == "method_descriptor":
            out[name] = lambda name=name: getattr(obj, name)()
        elif kind == "getset_descriptor":
            out[name] = lambda name=name: getattr(obj, name)
    slots = {"__len__": len, "__iter__": iter, "__next__": next}
    out.update({name: lambda fn=fn: fn(obj) for name, fn in slots.items() if name in vars(cls)})
    return out


def text(value):
    """A value as comparable text: objects without a repr of their own by their type."""
    if isinstance(value, (list, tuple)):
        return [text(v) for v in value]
    r = repr(value)
    return type(value).__name__ if r.startswith("<") and " at 0x" in r else r


def state(obj):
    """Every property of the object as text (or the error reading it gives)."""
    out = {}
    for name, attr in vars(type(obj)).items():
        if type(attr).__name__ == "getset_descriptor":
            try:
                out[name] = text(getattr(obj, name))
            except Exception as e:  # noqa: BLE001 - compared, not hidden
                out[name] = repr(e)
    return out


@pytest.mark.parametrize("cls, type_name", BOUND, ids=[c.__name__ for c, _ in BOUND])
def test_thread_bound_class_refuses_every_use_from_another_thread(cls, type_name):
    obj = next(o for o, _ in bound_objects() if type(o) is cls)
    next(iter(obj), None) if hasattr(obj, "__next__") else None
    before = state(obj)
    refused = {name: outcome_in_thread(use) for name, use in uses(obj).items()}
    assert refused, "no member found"
    for name, out in refused.items():
        err = out.get("error")
        assert isinstance(err, RuntimeError) and str(err) == f"{type_name} is unsendable, but sent to another thread", \
            (name, out)
    # Nothing moved, and the owner thread still uses it.
    assert state(obj) == before


@pytest.mark.parametrize("cls", [c for c, _ in BOUND if "ctx" in (inspect.signature(c).parameters)],
                         ids=lambda c: c.__name__)
def test_constructor_refuses_a_cursor_of_another_thread(cls):
    ctx = kc.Ctx(store())
    err = outcome_in_thread(lambda: cls(ctx)).get("error")
    assert isinstance(err, RuntimeError)
    assert str(err) == "kelvane_core::ctx_py::PyCtx is unsendable, but sent to another thread"


def hand_over(cls):
    """A list holding the only reference to a new object of `cls`, and a cursor it shares."""
    ctx = kc.Ctx(store(), kc.Sym.BTC_USD())
    obj = ctx if cls is kc.Ctx else cls(ctx)
    return [obj], ctx.ref() if cls is kc.Ctx else ctx


@pytest.mark.parametrize("cls, type_name", BOUND, ids=[c.__name__ for c, _ in BOUND])
def test_thread_bound_object_dropped_on_another_thread_is_leaked_and_reported(cls, type_name, unraisable):
    holder, ctx = hand_over(cls)
    assert outcome_in_thread(holder.clear) == {"value": None}
    gc.collect()
    assert [(r.exc_type, str(r.exc_value), type(r.object)) for r in unraisable] == [
        (RuntimeError, f"{type_name} is unsendable, but is being dropped on another thread", cls)]
    # The cursor it shared stays sound on its own thread.
    ctx.reset()
    assert sum(1 for _ in ctx) == 6 and ctx.bar.close == 5.5


@pytest.mark.parametrize("cls, type_name", BOUND, ids=[c.__name__ for c, _ in BOUND])
def test_object_kept_by_the_unraisable_hook_stays_whole_and_bound(cls, type_name, unraisable):
    holder, _ = hand_over(cls)
    outcome_in_thread(holder.clear)
    kept = unraisable.pop().object
    assert type(kept) is cls
    # Still bound to its thread, and whole there.
    for name, use in uses(kept).items():
        assert str(outcome_in_thread(use).get("error")) == f"{type_name} is unsendable, but sent to another thread", name
    (twin,), _ = hand_over(cls)
    assert state(kept) == state(twin)
    del kept, twin  # on their own thread: freed, and nothing reported
    gc.collect()
    assert unraisable == []


def test_the_default_hook_names_the_dropped_object(capsys, monkeypatch):
    monkeypatch.setattr(sys, "unraisablehook", sys.__unraisablehook__)
    holder, _ = hand_over(kc.Ctx)
    outcome_in_thread(holder.clear)
    err = capsys.readouterr().err
    assert re.match(r"Exception ignored in: <kelvane_core\.Ctx object at 0x[0-9a-f]+>\n", err), err
    assert err.endswith("RuntimeError: kelvane_core::ctx_py::PyCtx is unsendable, but is being dropped on another thread\n")


# ---- value classes and stores shared by threads

def value_objects():
    """One object of every class that is not thread-bound."""
    objs = [written_bar(3), kc.Sym.ETH_USD(), kc.SymKind.Other("x"), kc.Timeframe.Minutes(15), kc.CtxSkip.bars(2),
            store()]
    bt = kc.Backtest(kc.Ctx(store(8), kc.Sym.BTC_USD()))
    bt.signal_list([kc.Signal.Long(), kc.Signal.Hold(), kc.Signal.Close_all(), kc.Signal.Short()])
    return objs + [kc.Signal.Size(2.0), bt.trades[0], bt.trades[0].entry, kc.TradeDirection.Short]


def test_every_class_is_thread_bound_or_a_shared_value_here():
    covered = {c for c, _ in BOUND} | {type(o) for o in value_objects()}
    public = {o for m in (kc, _lib) for o in vars(m).values() if isinstance(o, type)}
    assert public <= covered, sorted(c.__name__ for c in public - covered)


def readings(obj):
    """What reading the object gives: every property and every method without parameters
    that changes nothing, as texts."""
    cls = type(obj)
    out = [text(obj), str(obj) if "__str__" in vars(cls) else ""]
    for name, attr in sorted(vars(cls).items()):
        kind = type(attr).__name__
        if kind == "getset_descriptor":
            out.append(text(getattr(obj, name)))
        elif kind == "method_descriptor" and name in ("to_dict", "copy", "sanity_check") or name == "__len__":
            out.append(text(getattr(obj, name)()))
    return out


@pytest.fixture
def fast_switching():
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(old)


def run_threads(workers, seconds=0.4):
    stop = threading.Event()
    errors = []

    def guarded(work):
        try:
            while not stop.is_set():
                work()
        except BaseException as e:  # noqa: BLE001 - reported by the test
            errors.append(repr(e))
            stop.set()

    threads = [threading.Thread(target=guarded, args=(w,)) for w in workers]
    for t in threads:
        t.start()
    time.sleep(seconds)
    stop.set()
    for t in threads:
        t.join()
    assert errors == []


def test_value_objects_read_from_several_threads_at_once(fast_switching, unraisable):
    objs = value_objects()
    expected = [readings(o) for o in objs]
    counts = [0] * 4

    def reader(i):
        def work():
            for o, want in zip(objs, expected):
                assert readings(o) == want, type(o).__name__
            counts[i] += 1
        return work

    run_threads([reader(i) for i in range(4)])
    assert all(counts)
    objs.clear()
    gc.collect()
    assert unraisable == []


def test_value_objects_written_and_read_from_several_threads(fast_switching):
    bar, sym = written_bar(0), kc.Sym.BTC_USD()
    values = [float(k) for k in range(50)]
    names = ["ticker", "currency"]

    def writer():
        k = int(time.perf_counter_ns()) % 50
        bar.close, bar.volume = values[k], values[k]
        sym.ticker, sym.currency = f"T{k}", f"C{k}"
        sym.min_tick = values[k]

    def reader():
        copy = kc.OhlcvBar.from_dict(bar)
        assert copy.close in values and copy.volume in values
        d = sym.to_dict()
        assert all(d[n][1:].isdigit() for n in names) and sym.min_tick in values

    writer()  # the readers may start first
    run_threads([writer, writer, reader, reader, reader])


def test_readers_never_see_a_torn_bar_while_a_writer_changes_the_store(fast_switching):
    shared = store(20)
    counter = [20]
    seen = {"bars": 0}
    timeframes = [kc.Timeframe.Minutes(k) for k in range(1, 6)]
    texts = {str(t) for t in timeframes} | {"?"}

    def writer():
        k = counter[0] = counter[0] + 1
        op = k % 9
        if op == 0:
            shared.push(written_bar(k))
        elif op == 1:
            shared.push_many([written_bar(k + j) for j in range(3)])
        elif op == 2:
            shared.pop()
        elif op == 3:
            shared.shift()
        elif op == 4:
            shared.sort(k % 2 == 0)
        elif op == 5:
            shared.reverse()
        elif op == 6:
            shared.extend(shared.tail(2))
        elif op == 7:
            shared.timeframe = timeframes[k % len(timeframes)]
        elif len(shared) > 200:
            shared.clear()

    def check(bar):
        assert bar is None or key_of(bar) is not None, bar
        seen["bars"] += bar is not None

    def reader():
        view = shared.ref()
        for bar in view.bars:
            check(bar)
        for i in (0, -1, 3, len(view) // 2):
            check(view[i])
        for bar in view.tail(5):
            check(bar)
        for bar in view.slice(slice(None, None, 4)).bars:
            check(bar)
        assert str(view.timeframe) in texts
        ctx = kc.Ctx(view)
        for _ in zip(range(5), ctx):
            check(ctx.bar)

    run_threads([writer, reader, reader, reader, reader])
    assert seen["bars"] > 100
    assert all(key_of(b) is not None for b in shared.bars)
