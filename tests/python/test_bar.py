"""The bar record: construction, properties, merge, texts and dict forms."""
import math
from collections import namedtuple
from datetime import datetime, timedelta, timezone

import pytest

import kelvane_core as kc
from conftest import utc

FIELDS = ["open_time", "close_time", "open", "high", "low", "close", "volume"]
FIGURES = FIELDS[2:]
TIMES = FIELDS[:2]


def fields(bar):
    return tuple(getattr(bar, f) for f in FIELDS)


def same(a, b):
    """Field tuples equal, NaN matching NaN."""
    return len(a) == len(b) and all(
        (isinstance(x, float) and isinstance(y, float) and math.isnan(x) and math.isnan(y)) or x == y
        for x, y in zip(a, b))


def test_defaults():
    bar = kc.OhlcvBar()
    assert bar.open_time is None and bar.close_time is None
    for f in FIGURES:
        value = getattr(bar, f)
        assert type(value) is float and math.isnan(value)


def test_positional_and_keyword_construction_agree():
    args = (utc(2024, 1, 1), utc(2024, 1, 2), 1.0, 2.0, 0.5, 1.5, 10.0)
    by_position = kc.OhlcvBar(*args)
    by_keyword = kc.OhlcvBar(**dict(zip(FIELDS, args)))
    assert fields(by_position) == fields(by_keyword) == args


class Floaty:
    def __float__(self):
        return 2.5


class Indexy:
    def __index__(self):
        return 7


@pytest.mark.parametrize("value,expected", [
    (3, 3.0),
    (True, 1.0),
    (2**53 + 1, float(2**53 + 1)),
    (-0.0, -0.0),
    (math.inf, math.inf),
    (-math.inf, -math.inf),
    (Floaty(), 2.5),
    (Indexy(), 7.0),
    (None, math.nan),
])
def test_figure_conversions(value, expected):
    bar = kc.OhlcvBar(open=value)
    assert type(bar.open) is float
    assert same((bar.open,), (expected,))
    if value is not None:
        bar.close = value
        assert same((bar.close,), (expected,))


def test_nan_passes():
    assert math.isnan(kc.OhlcvBar(high=math.nan).high)


@pytest.mark.parametrize("field", FIGURES)
@pytest.mark.parametrize("bad,inner", [
    ("1.0", "must be real number, not str"),
    ([1.0], "must be real number, not list"),
])
def test_constructor_figure_type_errors_name_the_argument(field, bad, inner):
    with pytest.raises(TypeError) as info:
        kc.OhlcvBar(**{field: bad})
    assert str(info.value) == f"argument '{field}': {inner}"


def test_constructor_converts_in_parameter_order():
    with pytest.raises(TypeError, match="^argument 'close_time': "):
        kc.OhlcvBar(open_time=None, close_time=1, open="x")
    with pytest.raises(TypeError, match="^argument 'open': "):
        kc.OhlcvBar(open="x", volume="y")


def test_overflow_passes_unwrapped():
    with pytest.raises(OverflowError) as info:
        kc.OhlcvBar(volume=10**400)
    assert not str(info.value).startswith("argument")


@pytest.mark.parametrize("field", FIGURES)
def test_figure_setter(field):
    bar = kc.OhlcvBar()
    setattr(bar, field, 4)
    assert getattr(bar, field) == 4.0
    with pytest.raises(TypeError) as info:
        setattr(bar, field, None)
    assert str(info.value) == f"argument '{field}': must be real number, not NoneType"
    assert getattr(bar, field) == 4.0
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(bar, field)
    assert getattr(bar, field) == 4.0


@pytest.mark.parametrize("field", TIMES)
def test_time_setter(field):
    bar = kc.OhlcvBar()
    setattr(bar, field, utc(2024, 6, 1, 12))
    assert getattr(bar, field) == utc(2024, 6, 1, 12)
    with pytest.raises(TypeError) as info:
        setattr(bar, field, "2024")
    assert str(info.value) == f"argument '{field}': 'str' object cannot be converted to 'PyDateTime'"
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(bar, field)
    assert getattr(bar, field) == utc(2024, 6, 1, 12)
    setattr(bar, field, None)
    assert getattr(bar, field) is None


def test_getters_return_fresh_values():
    bar = kc.OhlcvBar(open_time=utc(2024, 1, 1))
    assert bar.open_time is not bar.open_time
    assert bar.open_time == bar.open_time


def test_no_comparison_or_hash_of_its_own():
    a, b = kc.OhlcvBar(close=1.0), kc.OhlcvBar(close=1.0)
    assert a != b and a == a
    assert hash(a) != hash(b)


# ---- merge ----

def bar(open_time=None, close_time=None, open=None, high=None, low=None, close=None, volume=None):
    return kc.OhlcvBar(open_time, close_time, open, high, low, close, volume)


T9, T10, T11 = utc(2024, 1, 1, 9), utc(2024, 1, 1, 10), utc(2024, 1, 1, 11)
NAN = math.nan


@pytest.mark.parametrize("a,b,expected", [
    # the earlier open time gives open_time and open
    (bar(T10, open=1.0), bar(T9, open=2.0), (T9, None, 2.0, NAN, NAN, NAN, NAN)),
    (bar(T9, open=1.0), bar(T10, open=2.0), (T9, None, 1.0, NAN, NAN, NAN, NAN)),
    # equal open times: the receiver wins
    (bar(T9, open=1.0), bar(T9, open=2.0), (T9, None, 1.0, NAN, NAN, NAN, NAN)),
    # an absent open time is the smallest; both absent: the receiver
    (bar(T9, open=1.0), bar(None, open=2.0), (None, None, 2.0, NAN, NAN, NAN, NAN)),
    (bar(None, open=1.0), bar(T9, open=2.0), (None, None, 1.0, NAN, NAN, NAN, NAN)),
    (bar(None, open=1.0), bar(None, open=2.0), (None, None, 1.0, NAN, NAN, NAN, NAN)),
    # the later close time gives close_time and close; a present one beats an absent one
    (bar(close_time=T10, close=1.0), bar(close_time=T11, close=2.0), (None, T11, NAN, NAN, NAN, 2.0, NAN)),
    (bar(close_time=T11, close=1.0), bar(close_time=T10, close=2.0), (None, T11, NAN, NAN, NAN, 1.0, NAN)),
    (bar(close_time=T10, close=1.0), bar(close_time=T10, close=2.0), (None, T10, NAN, NAN, NAN, 1.0, NAN)),
    (bar(close_time=T10, close=1.0), bar(close=2.0), (None, T10, NAN, NAN, NAN, 1.0, NAN)),
    (bar(close=1.0), bar(close_time=T10, close=2.0), (None, T10, NAN, NAN, NAN, 2.0, NAN)),
    (bar(close=1.0), bar(close=2.0), (None, None, NAN, NAN, NAN, 1.0, NAN)),
    # high and low: NaN loses to a number
    (bar(high=NAN), bar(high=5.0), (None, None, NAN, 5.0, NAN, NAN, NAN)),
    (bar(high=5.0), bar(high=NAN), (None, None, NAN, 5.0, NAN, NAN, NAN)),
    (bar(high=5.0), bar(high=6.0), (None, None, NAN, 6.0, NAN, NAN, NAN)),
    (bar(high=6.0), bar(high=5.0), (None, None, NAN, 6.0, NAN, NAN, NAN)),
    (bar(low=3.0), bar(low=NAN), (None, None, NAN, NAN, 3.0, NAN, NAN)),
    (bar(low=NAN), bar(low=3.0), (None, None, NAN, NAN, 3.0, NAN, NAN)),
    (bar(low=3.0), bar(low=2.0), (None, None, NAN, NAN, 2.0, NAN, NAN)),
    (bar(low=2.0), bar(low=3.0), (None, None, NAN, NAN, 2.0, NAN, NAN)),
    # volume: a sum, NaN propagates
    (bar(volume=1.0), bar(volume=2.5), (None, None, NAN, NAN, NAN, NAN, 3.5)),
    (bar(volume=1.0), bar(volume=NAN), (None, None, NAN, NAN, NAN, NAN, NAN)),
])
def test_merge(a, b, expected):
    before_a, before_b = fields(a), fields(b)
    merged = a.merge(b)
    assert same(fields(merged), expected)
    assert same(fields(a), before_a) and same(fields(b), before_b)
    assert merged is not a and merged is not b


def test_merge_by_keyword_and_signed_zero_high():
    merged = bar(high=-0.0).merge(other=bar(high=0.0))
    assert math.copysign(1.0, merged.high) == -1.0  # 0.0 > -0.0 is false: the receiver's stays


def test_merge_with_itself_is_refused():
    b = bar(open=1.0)
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        b.merge(b)
    assert b.open == 1.0
    # The flag is released again after the failure.
    b.open = 2.0
    assert b.merge(bar()).open == 2.0


@pytest.mark.parametrize("other,type_name", [(None, "NoneType"), ({}, "dict"), (kc.Ohlcv(), "Ohlcv")])
def test_merge_refuses_other_types(other, type_name):
    with pytest.raises(TypeError) as info:
        bar().merge(other)
    assert str(info.value) == f"argument 'other': '{type_name}' object cannot be converted to 'OhlcvBar'"


# ---- texts ----

@pytest.mark.parametrize("b,text", [
    (kc.OhlcvBar(),
     "OhlcvBar { open_time: None, close_time: None, open: NaN, high: NaN, low: NaN, close: NaN, volume: NaN }"),
    (kc.OhlcvBar(utc(2024, 1, 2, 3, 4, 5), None, 1, NAN, 0.5, 1e16, 12.25),
     "OhlcvBar { open_time: Some(2024-01-02T03:04:05Z), close_time: None, open: 1.0, high: NaN, low: 0.5, "
     "close: 1e16, volume: 12.25 }"),
    (kc.OhlcvBar(utc(1, 1, 1), utc(9999, 12, 31, 23, 59, 59, 999999), -2.5, math.inf, -math.inf, -0.0, 0.0),
     "OhlcvBar { open_time: Some(0001-01-01T00:00:00Z), close_time: Some(9999-12-31T23:59:59.999999Z), "
     "open: -2.5, high: inf, low: -inf, close: -0.0, volume: 0.0 }"),
])
def test_text(b, text):
    assert str(b) == text
    assert repr(b) == text


@pytest.mark.parametrize("microsecond,fraction", [
    (0, ""),
    (123000, ".123"),
    (1000, ".001"),
    (123456, ".123456"),
    (1, ".000001"),
    (100, ".000100"),
])
def test_instant_text_fraction(microsecond, fraction):
    b = kc.OhlcvBar(open_time=utc(2024, 7, 8, 9, 10, 11, microsecond))
    assert str(b).startswith(f"OhlcvBar {{ open_time: Some(2024-07-08T09:10:11{fraction}Z), ")


@pytest.mark.parametrize("value,text", [
    (1.0, "1.0"),
    (-2.5, "-2.5"),
    (0.1, "0.1"),
    (100.0, "100.0"),
    (123456.789, "123456.789"),
    (1e15, "1000000000000000.0"),
    (9999999999999998.0, "9999999999999998.0"),
    (1e16, "1e16"),
    (1.5e16, "1.5e16"),
    (-1e16, "-1e16"),
    (1.2345678901234567e20, "1.2345678901234567e20"),
    (1e300, "1e300"),
    (0.0001, "0.0001"),
    (0.00012, "0.00012"),
    (9.9e-5, "9.9e-5"),
    (1.5e-5, "1.5e-5"),
    (5e-324, "5e-324"),
    (1.7976931348623157e308, "1.7976931348623157e308"),
    (0.30000000000000004, "0.30000000000000004"),
    (1 / 3, "0.3333333333333333"),
    (-0.0, "-0.0"),
    (math.inf, "inf"),
    (-math.inf, "-inf"),
    (math.nan, "NaN"),
])
def test_figure_text(value, text):
    assert str(kc.OhlcvBar(volume=value)).endswith(f", volume: {text} }}")


# ---- dict forms ----

def test_to_dict_keys_order_and_values():
    b = kc.OhlcvBar(utc(2024, 1, 1), None, 1.0, 2.0, 0.5, 1.5, 10.0)
    d = b.to_dict()
    assert type(d) is dict
    assert list(d) == FIELDS
    assert list(d.values()) == [utc(2024, 1, 1), None, 1.0, 2.0, 0.5, 1.5, 10.0]
    assert all(type(d[f]) is float for f in FIGURES)
    d["open"] = 99.0
    assert b.open == 1.0


def test_from_dict_reads_attributes_of_any_object():
    source = kc.OhlcvBar(utc(2024, 1, 1), utc(2024, 1, 2), 1.0, 2.0, 0.5, 1.5, 10.0)
    copy = kc.OhlcvBar.from_dict(source)
    assert copy is not source and fields(copy) == fields(source)
    copy.open = 5.0
    assert source.open == 1.0

    Row = namedtuple("Row", FIELDS)
    row = Row(None, utc(2024, 1, 2), 1, 2, 3, 4, 5)
    assert fields(kc.OhlcvBar.from_dict(obj=row)) == (None, utc(2024, 1, 2), 1.0, 2.0, 3.0, 4.0, 5.0)


def test_from_dict_refuses_a_dict_even_its_own():
    d = kc.OhlcvBar(close=1.0).to_dict()
    with pytest.raises(AttributeError):
        kc.OhlcvBar.from_dict(d)


def test_from_dict_reports_the_missing_attribute():
    Row = namedtuple("Row", FIELDS[:-1])
    with pytest.raises(AttributeError, match="volume"):
        kc.OhlcvBar.from_dict(Row(None, None, 1, 2, 3, 4))


@pytest.mark.parametrize("field,value,exc", [
    ("open", None, TypeError),
    ("volume", "1", TypeError),
    ("open_time", datetime(2024, 1, 1), TypeError),
    ("close_time", 5, TypeError),
    ("open_time", datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=2))), ValueError),
])
def test_from_dict_conversion_errors_carry_no_prefix(field, value, exc):
    Row = namedtuple("Row", FIELDS)
    values = dict(zip(FIELDS, (None, None, 1.0, 2.0, 3.0, 4.0, 5.0)))
    values[field] = value
    with pytest.raises(exc) as info:
        kc.OhlcvBar.from_dict(Row(**values))
    assert not str(info.value).startswith("argument")


@pytest.mark.parametrize("values,exc,text", [
    # each attribute is read and converted before the next one is looked up
    ({"open_time": None, "close_time": None, "open": None}, TypeError, "must be real number, not NoneType"),
    ({"open_time": datetime(2024, 1, 1)}, TypeError, "expected a datetime with non-None tzinfo"),
    ({"open_time": None, "close_time": 5}, TypeError, "'int' object cannot be converted to 'PyDateTime'"),
    ({"open_time": None, "close_time": None, "open": 1.0, "high": 2.0, "low": 3.0, "close": 4.0},
     AttributeError, "volume"),
    ({"close_time": 5, "open": None}, AttributeError, "open_time"),
])
def test_from_dict_stops_at_the_first_failure_in_field_order(values, exc, text):
    Row = namedtuple("Row", list(values))
    with pytest.raises(exc) as info:
        kc.OhlcvBar.from_dict(Row(**values))
    assert text in str(info.value)


def test_from_dict_with_nothing_is_a_missing_argument():
    with pytest.raises(TypeError, match=r"^from_dict\(\) missing 1 required positional argument: 'obj'$"):
        kc.OhlcvBar.from_dict()


def test_bar_out_of_a_store_is_a_copy(three_bars):
    o = kc.Ohlcv.from_bars(three_bars)
    taken = o[0]
    taken.close = 100.0
    assert o[0].close == 1.5
    three_bars[1].close = 200.0
    assert o[1].close == 2.0
