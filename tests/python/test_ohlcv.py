"""The bar series class: building, reading, changing, and the sharing of one store."""
import math
from unittest import mock

import pytest

import kelvane_core as kc
from conftest import utc


def closes(o):
    return [b.close for b in o.bars]


def numbered(n):
    return kc.Ohlcv.from_bars([kc.OhlcvBar(utc(2024, 1, 1, i), close=float(i)) for i in range(n)])


@pytest.fixture
def three(three_bars):
    return kc.Ohlcv.from_bars(three_bars)


def test_empty():
    o = kc.Ohlcv()
    assert len(o) == 0
    assert o[0] is None and o[-1] is None
    assert o.pop() is None and o.shift() is None
    assert list(o) == [] and o.bars == []
    assert o.timeframe.unknown
    for column in ("open_time", "close_time", "open", "high", "low", "close", "volume"):
        assert getattr(o, column) == []


def test_from_bars_copies_in_order(three_bars):
    o = kc.Ohlcv.from_bars(three_bars)
    assert closes(o) == [1.5, 2.0, 2.5]
    assert o.timeframe.unknown
    three_bars[0].close = 99.0
    assert o[0].close == 1.5
    assert closes(kc.Ohlcv.from_bars(bars=tuple(three_bars))) == [99.0, 2.0, 2.5]


@pytest.mark.parametrize("bad,message", [
    ("abc", "argument 'bars': Can't extract `str` to `Vec`"),
    (5, "argument 'bars': 'int' object cannot be converted to 'Sequence'"),
    ([kc.OhlcvBar(), 5], "argument 'bars': 'int' object cannot be converted to 'OhlcvBar'"),
    ([None], "argument 'bars': 'NoneType' object cannot be converted to 'OhlcvBar'"),
])
def test_from_bars_refuses(bad, message):
    with pytest.raises(TypeError) as info:
        kc.Ohlcv.from_bars(bad)
    assert str(info.value) == message


@pytest.mark.parametrize("index,close", [(0, 1.5), (1, 2.0), (2, 2.5), (-1, 2.5), (-3, 1.5), (-4, None), (3, None),
                                         (2**31 - 1, None), (-2**31, None)])
def test_getitem(three, index, close):
    bar = three[index]
    assert (bar.close if bar is not None else None) == close


@pytest.mark.parametrize("index,exc", [(2**31, OverflowError), (-2**31 - 1, OverflowError), (2**64, OverflowError),
                                       ("0", TypeError), (1.0, TypeError), (slice(0, 1), TypeError)])
def test_getitem_refuses(three, index, exc):
    with pytest.raises(exc) as info:
        three[index]
    assert str(info.value).startswith("argument 'index': ") == (exc is TypeError)


def test_iteration_ends_with_the_length(three):
    assert [b.close for b in three] == [1.5, 2.0, 2.5]
    assert len(list(three)) == 3
    assert three.bars[0] not in three  # copies, compared by identity
    assert mock.ANY in three
    assert mock.ANY not in kc.Ohlcv()
    it = iter(three)
    assert iter(it) is it
    assert [b.close for b in it] == [1.5, 2.0, 2.5]
    with pytest.raises(StopIteration, match="^No more items$"):
        next(it)


def test_iterator_sees_the_store_as_it_moves(three):
    it = iter(three)
    next(it)
    three.pop()
    assert [b.close for b in it] == [2.0]


@pytest.mark.parametrize("grow", [
    lambda o: o.push(kc.OhlcvBar(close=9.0)),
    lambda o: o.extend(kc.Ohlcv.from_bars([kc.OhlcvBar(close=9.0)])),
], ids=["push", "extend"])
def test_exhausted_iterator_stays_exhausted(three, grow):
    it, ctx = iter(three), kc.Ctx(three)
    assert len(list(it)) == 3 and list(ctx) == [0, 1, 2]
    grow(three)
    for _ in range(2):
        with pytest.raises(StopIteration, match="^No more items$"):
            next(it)
    assert list(it) == []
    assert [b.close for b in three][-1] == 9.0  # a new iterator sees the grown store
    assert next(ctx) == 3  # a cursor is no iterator of a fixed sequence: it moves on to the new bar


@pytest.mark.parametrize("count,expected_head,expected_tail", [
    (0, [], []),
    (1, [1.5], [2.5]),
    (2, [1.5, 2.0], [2.0, 2.5]),
    (3, [1.5, 2.0, 2.5], [1.5, 2.0, 2.5]),
    (5, [1.5, 2.0, 2.5], [1.5, 2.0, 2.5]),
    (2**64 - 1, [1.5, 2.0, 2.5], [1.5, 2.0, 2.5]),
])
def test_head_and_tail(three, count, expected_head, expected_tail):
    three.timeframe = kc.Timeframe.Hours(1)
    h, t = three.head(count), three.tail(count=count)
    assert closes(h) == expected_head and closes(t) == expected_tail
    assert str(h.timeframe) == str(t.timeframe) == "1h"
    h.push(kc.OhlcvBar())
    assert len(three) == 3


@pytest.mark.parametrize("method", ["head", "tail"])
@pytest.mark.parametrize("bad,exc", [(-1, OverflowError), (2**64, OverflowError), (1.0, TypeError), (None, TypeError)])
def test_head_and_tail_refuse(three, method, bad, exc):
    with pytest.raises(exc):
        getattr(three, method)(bad)


@pytest.mark.parametrize("s,expected", [
    (slice(1, None), [1.0, 2.0, 3.0, 4.0]),
    (slice(None, None), [0.0, 1.0, 2.0, 3.0, 4.0]),
    (slice(0, 3, 2), [0.0, 1.0, 2.0]),  # the step has no effect
    (slice(-2, None), [3.0, 4.0]),
    (slice(None, -1), [0.0, 1.0, 2.0, 3.0]),
    (slice(2, 2), []),
    (slice(3, 100), [3.0, 4.0]),
    (slice(-100, 1), [0.0]),
    (slice(10, 20), []),
])
def test_slice(s, expected):
    o = numbered(5)
    o.timeframe = kc.Timeframe.Days(1)
    part = o.slice(s)
    assert closes(part) == expected
    assert str(part.timeframe) == "1D"
    part.push(kc.OhlcvBar())
    assert len(o) == 5
    assert closes(o.slice(slice=s)) == expected


@pytest.mark.parametrize("s,exc,message", [
    (slice(None, None, -1), ValueError, "Negative step is not supported"),
    (slice(4, 1, -1), ValueError, "Negative step is not supported"),
    (slice(None, None, 0), ValueError, "slice step cannot be zero"),
    (slice(5, 2), None, "slice index starts at 5 but ends at 2"),
    (slice(-1, 1), None, "slice index starts at 9 but ends at 1"),
    (slice("a", None), TypeError, "slice indices must be integers or None or have an __index__ method"),
])
def test_slice_refuses(s, exc, message):
    o = numbered(10)
    with pytest.raises(exc or Exception) as info:
        o.slice(s)
    assert str(info.value) == message
    assert len(o) == 10


@pytest.mark.parametrize("bad,type_name", [(1, "int"), ((0, 1), "tuple"), (None, "NoneType")])
def test_slice_refuses_non_slice(bad, type_name):
    with pytest.raises(TypeError) as info:
        numbered(3).slice(bad)
    assert str(info.value) == f"argument 'slice': '{type_name}' object cannot be converted to 'PySlice'"


@pytest.mark.parametrize("method", ["copy", "ref"])
def test_copy_and_ref_share_the_store(three, method):
    other = getattr(three, method)()
    assert other is not three
    other.push(kc.OhlcvBar(close=9.0))
    assert len(three) == 4 and three[-1].close == 9.0
    three.timeframe = kc.Timeframe.Minutes(5)
    assert str(other.timeframe) == "5m"
    three.clear()
    assert len(other) == 0


def test_timeframe_property(three):
    tf = kc.Timeframe.Days(1)
    before = [b.to_dict() for b in three]
    three.timeframe = tf
    assert str(three.timeframe) == "1D"
    assert three.timeframe is not tf and three.timeframe is not three.timeframe
    assert [b.to_dict() for b in three] == before
    with pytest.raises(TypeError) as info:
        three.timeframe = None
    assert str(info.value) == "argument 'timeframe': 'NoneType' object cannot be converted to 'Timeframe'"
    with pytest.raises(TypeError, match="^argument 'timeframe': 'str' object cannot be converted to 'Timeframe'$"):
        three.timeframe = "1D"
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del three.timeframe
    assert str(three.timeframe) == "1D"


def test_columns(three_bars):
    o = kc.Ohlcv.from_bars(three_bars + [kc.OhlcvBar()])
    assert o.open_time == [utc(2024, 1, 1, 10), utc(2024, 1, 1, 11), utc(2024, 1, 1, 12), None]
    assert o.close_time == [utc(2024, 1, 1, 11), utc(2024, 1, 1, 12), utc(2024, 1, 1, 13), None]
    assert o.open[:3] == [1.0, 1.5, 2.0] and math.isnan(o.open[3])
    assert o.high[:3] == [2.0, 2.5, 3.0]
    assert o.low[:3] == [0.5, 1.0, 1.5]
    assert o.close[:3] == [1.5, 2.0, 2.5]
    assert o.volume[:3] == [10.0, 20.0, 30.0]
    assert o.close is not o.close


@pytest.mark.parametrize("prop", ["open_time", "close_time", "open", "high", "low", "close", "volume", "bars"])
def test_columns_are_read_only(three, prop):
    with pytest.raises(AttributeError):
        setattr(three, prop, [])


def test_bars_property_gives_copies(three):
    bars = three.bars
    bars[0].close = 50.0
    bars.pop()
    assert closes(three) == [1.5, 2.0, 2.5]


def test_push_and_push_many_copy_their_bars(three):
    bar = kc.OhlcvBar(close=3.0)
    three.push(bar)
    bar.close = 30.0
    three.push_many([kc.OhlcvBar(close=3.5), kc.OhlcvBar(close=4.0)])
    three.push_many(())
    three.push(bar=kc.OhlcvBar(close=4.5))
    assert closes(three) == [1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5]


@pytest.mark.parametrize("call,message", [
    (lambda o: o.push(None), "argument 'bar': 'NoneType' object cannot be converted to 'OhlcvBar'"),
    (lambda o: o.push(o), "argument 'bar': 'Ohlcv' object cannot be converted to 'OhlcvBar'"),
    (lambda o: o.push_many([kc.OhlcvBar(), 5]), "argument 'bars': 'int' object cannot be converted to 'OhlcvBar'"),
    (lambda o: o.push_many("ab"), "argument 'bars': Can't extract `str` to `Vec`"),
    (lambda o: o.push_many(kc.OhlcvBar()), "argument 'bars': 'OhlcvBar' object cannot be converted to 'Sequence'"),
    (lambda o: o.extend([kc.OhlcvBar()]), "argument 'other': 'list' object cannot be converted to 'Ohlcv'"),
    (lambda o: o.sort(1), "argument 'ascending': 'int' object cannot be converted to 'PyBool'"),
    (lambda o: o.sort(None), "argument 'ascending': 'NoneType' object cannot be converted to 'PyBool'"),
    (lambda o: o.sort(), "sort() missing 1 required positional argument: 'ascending'"),
])
def test_changes_refused_leave_the_store_unchanged(three, call, message):
    before = [b.to_dict() for b in three]
    with pytest.raises(TypeError) as info:
        call(three)
    assert str(info.value) == message
    assert [b.to_dict() for b in three] == before


def test_extend(three):
    other = numbered(2)
    other.timeframe = kc.Timeframe.Days(1)
    three.extend(other)
    assert closes(three) == [1.5, 2.0, 2.5, 0.0, 1.0]
    assert three.timeframe.unknown
    assert len(other) == 2
    three.extend(other=kc.Ohlcv())
    assert len(three) == 5


def test_extend_with_itself_is_refused_but_with_its_ref_doubles(three):
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        three.extend(three)
    assert len(three) == 3
    three.extend(three.ref())
    assert closes(three) == [1.5, 2.0, 2.5, 1.5, 2.0, 2.5]


def test_sort():
    times = [utc(2024, 1, 1, 10), None, utc(2024, 1, 1, 9), None]
    o = kc.Ohlcv.from_bars([kc.OhlcvBar(t, close=float(i)) for i, t in enumerate(times)])
    o.sort(True)
    assert o.open_time == [None, None, utc(2024, 1, 1, 9), utc(2024, 1, 1, 10)]
    assert sorted(o.close[:2]) == [1.0, 3.0] and o.close[2:] == [2.0, 0.0]
    o.sort(ascending=False)
    assert o.open_time == [utc(2024, 1, 1, 10), utc(2024, 1, 1, 9), None, None]
    assert o.close[:2] == [0.0, 2.0]


def test_sort_many_bars_by_open_time_including_microseconds():
    import random
    rng = random.Random(7)
    times = [utc(2024, 1, 1, 0, 0, 0, rng.randrange(10**6)) for _ in range(200)] + [None] * 20
    rng.shuffle(times)
    o = kc.Ohlcv.from_bars([kc.OhlcvBar(t) for t in times])
    o.sort(True)
    present = [t for t in times if t is not None]
    assert o.open_time == [None] * 20 + sorted(present)
    o.sort(False)
    assert o.open_time == sorted(present, reverse=True) + [None] * 20


def test_sort_takes_numpy_booleans():
    np = pytest.importorskip("numpy")
    o = numbered(3)
    o.sort(np.bool_(False))
    assert closes(o) == [2.0, 1.0, 0.0]
    with pytest.raises(TypeError, match="^argument 'ascending': 'int64' object cannot be converted to 'PyBool'$"):
        o.sort(np.int64(1))


def test_reverse_clear_pop_shift():
    o = numbered(4)
    o.timeframe = kc.Timeframe.Days(1)
    o.reverse()
    assert closes(o) == [3.0, 2.0, 1.0, 0.0]
    assert o.pop().close == 0.0
    assert o.shift().close == 3.0
    assert closes(o) == [2.0, 1.0]
    assert o[0].close == 2.0
    o.clear()
    assert len(o) == 0 and str(o.timeframe) == "1D"
    assert o.pop() is None and o.shift() is None
    o.reverse()
    assert len(o) == 0


def test_popped_bar_is_a_copy():
    o = numbered(2)
    bar = o.pop()
    bar.close = 7.0
    o.push(bar)
    assert closes(o) == [0.0, 7.0]


def test_store_lives_while_a_cursor_holds_it():
    ctx = kc.Ctx(numbered(3))
    assert len(ctx) == 3 and ctx.ohlcv[2].close == 2.0


def test_clear_under_a_cursor():
    o = numbered(3)
    ctx = kc.Ctx(o)
    ctx.next()
    ctx.next()
    o.clear()
    assert ctx.next() is None
    with pytest.raises(Exception):
        ctx.bar
    assert str(o.timeframe) == "?"


def test_argument_sources_are_read_before_the_store_is_taken():
    # An __index__ that changes the same store runs while no store lock is held.
    o = numbered(3)

    class Sneaky:
        def __index__(self):
            o.push(kc.OhlcvBar(close=10.0))
            return 1

    assert closes(o.head(Sneaky())) == [0.0]
    assert len(o) == 4
    assert o[Sneaky()].close == 1.0
    assert len(o) == 5
    # The length is taken before the slice is resolved: the bar pushed meanwhile is left out.
    assert closes(o.slice(slice(Sneaky(), None))) == [1.0, 2.0, 10.0, 10.0]
    assert len(o) == 6


def test_slice_of_a_store_that_shrank_while_the_slice_was_resolved():
    o = numbered(3)

    class Shrinking:
        def __index__(self):
            o.pop()
            return 0

    with pytest.raises(Exception) as info:
        o.slice(slice(Shrinking(), None))
    assert str(info.value) == "range end index 3 out of range for slice of length 2"
    assert len(o) == 2


def test_a_sequence_that_changes_the_store_while_it_is_read():
    o = numbered(1)

    class Bars:
        def __len__(self):
            return 2

        def __getitem__(self, i):
            if i >= 2:
                raise IndexError
            o.push(kc.OhlcvBar(close=-1.0))
            return kc.OhlcvBar(close=float(100 + i))

    o.push_many(Bars())
    assert closes(o) == [0.0, -1.0, -1.0, 100.0, 101.0]


def test_no_text_form():
    o = kc.Ohlcv()
    assert repr(o).startswith("<kelvane_core.Ohlcv object at ")


@pytest.mark.parametrize("name", ["copy", "ref", "reverse", "clear", "pop", "shift"])
def test_argument_errors_name_their_own_method(name):
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes 0 positional arguments but 1 was given$"):
        getattr(kc.Ohlcv(), name)(1)
