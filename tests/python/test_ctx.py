"""The bar cursor: the advance rule, iteration, reset, copy and ref, skip targets."""
import pytest

import kelvane_core as kc
from conftest import utc

MAX = 2**64 - 1


def store(n, times=None):
    times = times or [utc(2024, 1, 1, i) for i in range(n)]
    return kc.Ohlcv.from_bars([kc.OhlcvBar(t, close=float(i)) for i, t in enumerate(times)])


def at(index, n=5):
    """A cursor on n bars that has advanced to `index`."""
    ctx = kc.Ctx(store(n))
    for _ in range(index + 1):
        ctx.next()
    assert ctx.bar_index == index
    return ctx


def test_new_cursor_on_three_bars():
    ctx = kc.Ctx(store(3))
    assert (ctx.bar_index, ctx.is_initialized, len(ctx)) == (0, False, 3)
    assert ctx.bar.close == 0.0


def test_next_visits_every_bar_then_reports_none():
    ctx = kc.Ctx(store(3))
    assert [ctx.next() for _ in range(6)] == [0, 1, 2, None, None, None]
    assert (ctx.bar_index, ctx.is_initialized) == (2, True)
    assert ctx.bar.close == 2.0


def test_iteration_neither_resets_nor_copies():
    ctx = kc.Ctx(store(3))
    assert iter(ctx) is ctx
    assert list(ctx) == [0, 1, 2]
    assert list(ctx) == []
    with pytest.raises(StopIteration, match="^No more items$"):
        next(ctx)
    ctx.reset()
    assert (ctx.bar_index, ctx.is_initialized) == (0, False)
    assert [i for i in ctx] == [0, 1, 2]


def test_cursor_without_a_store():
    ctx = kc.Ctx()
    assert len(ctx) == 0 and ctx.next() is None
    assert not ctx.is_initialized
    with pytest.raises(Exception) as info:
        ctx.bar
    assert str(info.value)
    assert ctx.ohlcv.timeframe.unknown and len(ctx.ohlcv) == 0


def test_bars_appended_later_are_reached():
    o = store(1)
    ctx = kc.Ctx(o)
    assert ctx.next() == 0 and ctx.next() is None
    ctx.ohlcv.push(kc.OhlcvBar(close=1.0))
    assert ctx.next() == 1
    o.push(kc.OhlcvBar(close=2.0))
    assert len(ctx) == 3 and ctx.next() == 2 and ctx.bar.close == 2.0


def test_store_shrinking_under_the_cursor():
    o = store(3)
    ctx = kc.Ctx(o)
    list(ctx)
    o.pop()
    with pytest.raises(Exception):
        ctx.bar
    assert ctx.next() is None and ctx.bar_index == 2
    o.push(kc.OhlcvBar(close=9.0))
    assert ctx.bar.close == 9.0


def test_copy_is_independent_ref_moves_together():
    ctx = at(1)
    copy, ref = ctx.copy(), ctx.ref()
    assert (copy.bar_index, copy.is_initialized) == (1, True)
    assert copy.next() == 2
    assert ctx.bar_index == 1
    assert ref.next() == 2
    assert ctx.bar_index == 2 and ctx.bar.close == 2.0
    ctx.reset()
    assert (ref.bar_index, ref.is_initialized) == (0, False)
    assert copy.bar_index == 2
    # All three read the same store.
    ctx.ohlcv.push(kc.OhlcvBar(close=5.0))
    assert len(copy) == len(ref) == 6


def test_copy_keeps_a_fresh_cursor_fresh():
    ctx = kc.Ctx(store(2))
    copy = ctx.copy()
    assert (copy.bar_index, copy.is_initialized) == (0, False)
    assert copy.next() == 0


def test_sym_is_copied_in_and_out():
    sym = kc.Sym.BTC_USD()
    o = store(2)
    ctx = kc.Ctx(o, sym)
    sym.currency = "EUR"
    assert ctx.sym.currency == "USD"
    ctx.sym.currency = "GBP"
    assert ctx.sym.currency == "USD"
    assert ctx.sym is not ctx.sym
    assert ctx.copy().sym.ticker == "BTCUSD"
    o.push(kc.OhlcvBar())
    assert len(ctx) == 3


def test_default_sym_and_keywords():
    ctx = kc.Ctx(sym=None, ohlcv=None)
    assert str(ctx.sym) == "Sym(ticker_id=None, id=None, kind=Unknown)"
    assert len(kc.Ctx(ohlcv=store(2))) == 2


def test_bar_is_a_copy():
    ctx = kc.Ctx(store(2))
    ctx.bar.close = 100.0
    assert ctx.bar.close == 0.0


def test_ohlcv_getter_shares_the_store():
    o = store(2)
    ctx = kc.Ctx(o)
    assert ctx.ohlcv is not o and ctx.ohlcv is not ctx.ohlcv
    ctx.ohlcv.clear()
    assert len(o) == 0


@pytest.mark.parametrize("prop", ["bar_index", "bar", "is_initialized", "sym", "ohlcv"])
def test_properties_are_read_only(prop):
    ctx = kc.Ctx(store(1))
    with pytest.raises(AttributeError):
        setattr(ctx, prop, None)


@pytest.mark.parametrize("call,message", [
    (lambda: kc.Ctx(5), "argument 'ohlcv': 'int' object cannot be converted to 'Ohlcv'"),
    (lambda: kc.Ctx([]), "argument 'ohlcv': 'list' object cannot be converted to 'Ohlcv'"),
    (lambda: kc.Ctx(None, "BTC"), "argument 'sym': 'str' object cannot be converted to 'Sym'"),
    (lambda: kc.Ctx(5, "BTC"), "argument 'ohlcv': 'int' object cannot be converted to 'Ohlcv'"),
    (lambda: kc.Ctx(kc.Ohlcv(), kc.SymKind.Crypto()), "argument 'sym': 'SymKind' object cannot be converted to 'Sym'"),
    (lambda: kc.Ctx().skip(None), "argument 'skip': 'NoneType' object cannot be converted to 'CtxSkip'"),
    (lambda: kc.Ctx().skip(0), "argument 'skip': 'int' object cannot be converted to 'CtxSkip'"),
    (lambda: kc.Ctx().skip(), "skip() missing 1 required positional argument: 'skip'"),
])
def test_refused_arguments(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


# ---- skip ----

@pytest.mark.parametrize("start,skip,target", [
    (1, kc.CtxSkip.bars(10), 4),
    (1, kc.CtxSkip.bars(2), 3),
    (1, kc.CtxSkip.bars(0), 1),
    (1, kc.CtxSkip.bars(MAX), 4),            # saturates: never wraps back
    (1, kc.CtxSkip.bars(MAX - 1), 4),
    (4, kc.CtxSkip.bars(MAX), 4),
    (1, kc.CtxSkip.bars(2**63), 4),
    (3, kc.CtxSkip.bar_index(0), 0),
    (1, kc.CtxSkip.bar_index(3), 3),
    (1, kc.CtxSkip.bar_index(MAX), 4),
    (1, kc.CtxSkip.end(), 4),
    (1, kc.CtxSkip.open_time_eq(utc(2024, 1, 1, 3)), 3),
    (3, kc.CtxSkip.open_time_eq(utc(2024, 1, 1, 0)), 0),
    (1, kc.CtxSkip.open_time_eq(utc(2024, 1, 1, 3, 30)), 4),   # no such open time: the last bar
    (1, kc.CtxSkip.open_time_geq(utc(2024, 1, 1, 2, 30)), 3),
    (1, kc.CtxSkip.open_time_geq(utc(2023, 1, 1)), 0),
    (1, kc.CtxSkip.open_time_geq(utc(2025, 1, 1)), 4),          # after every open time: the last bar
])
def test_skip_on_five_bars(start, skip, target):
    ctx = at(start)
    assert ctx.skip(skip) is None
    assert ctx.bar_index == target
    assert ctx.is_initialized
    assert ctx.bar.close == float(target)


def test_skip_back_keeps_the_cursor_started():
    ctx = at(1)
    ctx.skip(kc.CtxSkip.bar_index(0))
    assert (ctx.bar_index, ctx.is_initialized) == (0, True)
    assert ctx.next() == 1


def test_skip_on_a_fresh_cursor_leaves_it_unstarted():
    ctx = kc.Ctx(store(5))
    ctx.skip(skip=kc.CtxSkip.end())
    assert (ctx.bar_index, ctx.is_initialized) == (4, False)
    assert ctx.bar.close == 4.0
    assert ctx.next() == 0


def test_bars_skip_saturates_on_a_fresh_cursor_too():
    ctx = kc.Ctx(store(5))
    ctx.skip(kc.CtxSkip.bars(MAX))
    assert ctx.bar_index == 4
    ctx.skip(kc.CtxSkip.bars(MAX))
    assert ctx.bar_index == 4


def test_skip_on_an_empty_store():
    ctx = kc.Ctx()
    ctx.skip(kc.CtxSkip.end())
    assert ctx.bar_index == MAX
    assert ctx.next() is None
    ctx.skip(kc.CtxSkip.bars(5))
    assert ctx.bar_index == MAX
    ctx.skip(kc.CtxSkip.bar_index(3))
    assert ctx.bar_index == 3


def test_open_time_searches_go_in_storage_order_and_skip_absent_times():
    times = [utc(2024, 1, 1, 10), None, utc(2024, 1, 1, 8), utc(2024, 1, 1, 9), utc(2024, 1, 1, 9)]
    o = kc.Ohlcv.from_bars([kc.OhlcvBar(t, close=float(i)) for i, t in enumerate(times)])
    ctx = kc.Ctx(o)
    ctx.skip(kc.CtxSkip.open_time_geq(utc(2024, 1, 1, 8, 30)))
    assert ctx.bar_index == 0
    ctx.skip(kc.CtxSkip.open_time_eq(utc(2024, 1, 1, 9)))
    assert ctx.bar_index == 3
    ctx.skip(kc.CtxSkip.open_time_eq(utc(2024, 1, 1, 11)))
    assert ctx.bar_index == 4


def test_a_skip_target_is_a_reusable_value():
    skip = kc.CtxSkip.bars(1)
    ctx = kc.Ctx(store(5))
    for expected in (1, 2, 3):
        ctx.skip(skip)
        assert ctx.bar_index == expected


@pytest.mark.parametrize("make,bad,exc", [
    (kc.CtxSkip.bars, -1, OverflowError),
    (kc.CtxSkip.bars, 2**64, OverflowError),
    (kc.CtxSkip.bar_index, -1, OverflowError),
    (kc.CtxSkip.bars, 1.5, TypeError),
    (kc.CtxSkip.bar_index, "1", TypeError),
    (kc.CtxSkip.open_time_eq, None, TypeError),
    (kc.CtxSkip.open_time_geq, 5, TypeError),
])
def test_skip_constructors_refuse(make, bad, exc):
    with pytest.raises(exc) as info:
        make(bad)
    assert str(info.value).startswith("argument '") == (exc is TypeError)


def test_skip_constructors_by_keyword_and_no_constructor():
    assert isinstance(kc.CtxSkip.bars(bars=3), kc.CtxSkip)
    assert isinstance(kc.CtxSkip.bar_index(bar_index=3), kc.CtxSkip)
    with pytest.raises(TypeError, match="^No constructor defined for CtxSkip$"):
        kc.CtxSkip()
    assert kc.CtxSkip.end() != kc.CtxSkip.end()


def test_text_form():
    ctx = kc.Ctx()
    assert repr(ctx).startswith("<kelvane_core.Ctx object at ")
