"""The uniform indicator class: one step per next on the bar under the cursor, and collect over the remaining
bars with list inputs read at each bar's absolute index."""
import math

import pytest

import _lib
from indicator_refs import NaN, bars_of, norm, wave_rows
from kelvane_core import Ctx, Ohlcv, OhlcvBar

SMA = _lib.Incr_fn_sma_a116cc
CUM = _lib.Incr_fn_cum_c15799
BARSSINCE = _lib.Incr_fn_barssince_9ddc0d
CROSSOVER = _lib.Incr_fn_crossover_6b13f4
TR = _lib.Incr_fn_tr_73a268

ROWS = wave_rows(8)


def ctx_of(count=len(ROWS)):
    return Ctx(Ohlcv.from_bars(bars_of(ROWS[:count])))


def test_collect_without_inputs_takes_nan_for_every_bar():
    assert norm(CUM(ctx_of()).collect()) == norm([NaN] * len(ROWS))
    assert norm(SMA(ctx_of()).collect(_4995_length=1)) == norm([NaN] * len(ROWS))


@pytest.mark.parametrize(
    "src,expected",
    [
        ([1.0, 2.0], [1.0, 3.0] + [NaN] * 6),
        ([float(i) for i in range(12)], [0.0, 1.0, 3.0, 6.0, 10.0, 15.0, 21.0, 28.0]),
    ],
    ids=["shorter list", "longer list"],
)
def test_collect_list_lengths(src, expected):
    assert norm(CUM(ctx_of()).collect(src)) == norm(expected)


def test_collect_condition_list_past_its_end_is_na():
    assert BARSSINCE(ctx_of(5)).collect([False, True]) == [1, 0, 1, 2, 3]


def test_collect_reads_lists_at_the_bar_index():
    ctx = ctx_of()
    for _ in range(5):
        ctx.next()
    assert ctx.bar_index == 4
    src = [float(10 * i) for i in range(len(ROWS))]
    assert CUM(ctx).collect(src) == [50.0, 50.0 + 60.0, (50.0 + 60.0) + 70.0]
    assert BARSSINCE(ctx_of()).collect([True] * 8) == [0] * 8
    ctx = ctx_of()
    for _ in range(6):
        ctx.next()
    assert BARSSINCE(ctx).collect([False] * 6 + [True, False]) == [0, 1]


def test_collect_leaves_the_shared_cursor_on_the_last_bar():
    ctx = ctx_of()
    first, second = CUM(ctx), SMA(ctx.ref())
    assert len(first.collect([1.0] * 8)) == 8
    assert ctx.bar_index == 7 and ctx.is_initialized
    assert second.collect([1.0] * 8) == []
    assert first.collect([1.0] * 8) == []


def test_next_on_a_fresh_cursor_computes_bar_0_and_collect_computes_it_again():
    ctx = ctx_of(3)
    cum = CUM(ctx)
    assert cum.next(1.0) == 1.0
    assert ctx.is_initialized is False and ctx.bar_index == 0
    assert cum.collect([10.0, 20.0, 30.0]) == [11.0, 31.0, 61.0]
    # A bar stepped twice is recorded twice: the second step sees it as its own previous bar.
    ctx = Ctx(Ohlcv.from_bars([OhlcvBar(open=5.0, high=2.0, low=1.0, close=5.0, volume=1.0)] * 2))
    tr = TR(ctx)
    assert math.isnan(tr.next(False))
    assert tr.next(False) == max(max(2.0 - 1.0, abs(2.0 - 5.0)), abs(1.0 - 5.0))


def test_next_never_moves_the_cursor():
    ctx = ctx_of()
    ctx.next()
    ctx.next()
    sma = SMA(ctx)
    assert norm([sma.next(x, 2) for x in (1.0, 3.0, 5.0)]) == norm([NaN, 2.0, 4.0])
    assert ctx.bar_index == 1


def test_an_empty_store():
    ctx = Ctx(Ohlcv.from_bars([]))
    ind = SMA(ctx)
    with pytest.raises(Exception):
        ind.next(1.0)
    assert ind.collect([1.0]) == []
    assert ctx.is_initialized is False


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda i: i.next(None), "argument '_4994_src': "),
        (lambda i: i.collect(None), "argument '_4994_src': "),
        (lambda i: i.collect("123"), "argument '_4994_src': Can't extract `str` to `Vec`"),
        (lambda i: i.next(1.0, 2.0), "argument '_4995_length': "),
        (lambda i: i.collect([1.0], 2.0), "argument '_4995_length': "),
    ],
    ids=["next None src", "collect None src", "collect str src", "next float length", "collect float length"],
)
def test_argument_errors_name_the_parameter_and_change_nothing(call, message):
    ctx = ctx_of(3)
    ind = SMA(ctx)
    with pytest.raises(TypeError) as info:
        call(ind)
    assert str(info.value).startswith(message)
    assert ctx.is_initialized is False
    assert ind.collect([1.0, 2.0, 3.0], 1) == [1.0, 2.0, 3.0]


@pytest.mark.parametrize("kwargs", [{}, {"_4995_length": None}, {"_4995_length": 14}], ids=["omitted", "None", "14"])
def test_length_none_and_omitted_agree(kwargs):
    src = [float(i % 5) for i in range(20)]
    rows = wave_rows(20)
    got = SMA(Ctx(Ohlcv.from_bars(bars_of(rows)))).collect(src, **kwargs)
    assert norm(got) == norm([NaN] * 13 + [sum(src[i - 13 : i + 1]) / 14.0 for i in range(13, 20)])


def test_a_condition_takes_booleans_none_and_nothing_else():
    ctx = ctx_of(3)
    ind = BARSSINCE(ctx)
    assert ind.next(True) == 0 and ind.next(None) == 1 and ind.next() == 2
    with pytest.raises(TypeError, match="argument '_4966_condition'"):
        ind.next(1)
    with pytest.raises(TypeError, match="argument '_4966_condition'"):
        ind.collect([True, 0])


def test_crossings_read_both_lists_at_the_bar_index():
    ctx = ctx_of(4)
    ctx.next()
    assert CROSSOVER(ctx).collect([0.0, 0.0, 2.0, 2.0], [1.0, 1.0, 1.0]) == [False, True, None]
