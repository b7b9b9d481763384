"""Errors raised by Python code that a conversion calls reach the caller unchanged. Where a
conversion tries another way after an error, only the errors that mean "this way does not
apply" send it there; an interrupt, a memory error or any other error propagates."""
import sys
import types
from datetime import datetime, timedelta, tzinfo
from types import SimpleNamespace as Cols

import numpy as np
import pandas as pd
import pytest

import _lib
import kelvane_core as kc
from backtest_bars import bars_of, rising

T0 = datetime(2024, 1, 2, 3, 4, 5)

# The errors that must never be taken for "this way does not apply".
FATAL = [KeyboardInterrupt, MemoryError, RuntimeError]
fatal = pytest.mark.parametrize("error", FATAL, ids=[e.__name__ for e in FATAL])


def raiser(error):
    def fail(*_args):
        raise error("from Python code")
    return fail


# --- the UTC check of a time zone that is not timezone.utc ---------------------------

class Zone(tzinfo):
    """A UTC zone in pure Python, with one of its answers replaced."""

    def __init__(self, **answers):
        self.answers = answers

    def utcoffset(self, dt):
        return self.answers.get("utcoffset", lambda: timedelta(0))()

    def tzname(self, dt):
        return self.answers.get("tzname", lambda: "UTC")()

    def dst(self, dt):
        return timedelta(0)


class RaisingEq:
    def __init__(self, error):
        self.error = error

    def __eq__(self, other):
        raise self.error("from __eq__")

    __hash__ = None


def zone_failing_in(where, error):
    if where == "offset compared":
        return Zone(utcoffset=lambda: RaisingEq(error))
    return Zone(**{where: raiser(error)})


def through_constructor(value):
    return kc.OhlcvBar(open_time=value)


def through_setter(value):
    kc.OhlcvBar().close_time = value


def through_from_pandas(value):
    return kc.Ohlcv.from_pandas(Cols(open_time=[value]))


@fatal
@pytest.mark.parametrize("where", ["utcoffset", "offset compared", "tzname"])
@pytest.mark.parametrize("convert", [through_constructor, through_setter, through_from_pandas])
def test_an_error_of_the_zone_propagates_from_the_utc_check(convert, where, error):
    with pytest.raises(error):
        convert(T0.replace(tzinfo=zone_failing_in(where, error)))


@pytest.mark.parametrize("zone", [
    Zone(utcoffset=raiser(NotImplementedError)),
    Zone(utcoffset=raiser(TypeError)),
    Zone(utcoffset=lambda: RaisingEq(TypeError)),
    Zone(tzname=raiser(AttributeError)),
    Zone(tzname=lambda: None),
    tzinfo(),  # the abstract base: its methods raise NotImplementedError
], ids=["offset not implemented", "offset refused", "offset not comparable", "no name", "name None", "abstract"])
def test_a_zone_that_cannot_answer_is_another_zone(zone):
    with pytest.raises(ValueError, match="^expected datetime.timezone.utc$"):
        kc.OhlcvBar(open_time=T0.replace(tzinfo=zone))


# --- reads that pandas answers --------------------------------------------------------

def utc_column():
    return pd.Series(pd.to_datetime(["2024-01-01", "2024-01-02"])).dt.tz_localize("UTC")


def float_column():
    return pd.Series([1.5, 2.5])


def accessor_class():
    return type(utc_column().dt)


# Attributes that the bulk reads take from pandas: (owner, name, column).
PANDAS_READS = {
    "Series.dt": (lambda: pd.Series, "dt", utc_column),
    "tz_convert": (accessor_class, "tz_convert", utc_column),
    "Series.values": (lambda: pd.Series, "values", float_column),
}


def from_pandas_of(make_column):
    column = make_column()  # made before pandas is patched
    if make_column is utc_column:
        return lambda: kc.Ohlcv.from_pandas(Cols(open_time=column)).open_time
    return lambda: kc.Ohlcv.from_pandas(Cols(close=column)).close


@fatal
@pytest.mark.parametrize("read", PANDAS_READS.values(), ids=PANDAS_READS)
def test_an_error_inside_pandas_propagates_from_the_bulk_reads(monkeypatch, read, error):
    owner, name, make_column = read
    call = from_pandas_of(make_column)
    expected = call()
    monkeypatch.setattr(owner(), name, property(raiser(error)) if name != "tz_convert" else raiser(error))
    with pytest.raises(error):
        call()
    monkeypatch.undo()
    assert call() == expected


def test_a_missing_pandas_attribute_still_leaves_the_column_to_the_element_path(monkeypatch):
    monkeypatch.setattr(pd.Series, "values", property(raiser(AttributeError)))
    assert kc.Ohlcv.from_pandas(Cols(close=float_column())).close == [1.5, 2.5]


@fatal
@pytest.mark.parametrize("name", ["Series", "NaT"])
def test_an_error_from_the_pandas_module_propagates(monkeypatch, name, error):
    module = types.ModuleType("pandas")

    def lookup(attribute):
        if attribute == name:
            raise error("from the module")
        return getattr(pd, attribute)

    module.__getattr__ = lookup
    monkeypatch.setitem(sys.modules, "pandas", module)
    with pytest.raises(error):
        kc.expectancy(range(3))


def test_a_pandas_module_without_the_names_reads_elements(monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", types.ModuleType("pandas"))
    assert kc.expectancy(np.array([1.0, -2.0])) == kc.expectancy([1.0, -2.0])
    assert kc.Ohlcv.from_pandas(Cols(close=range(2))).close == [0.0, 1.0]


# --- TradeDirection == <object with __index__> ----------------------------------------

class Index:
    def __init__(self, answer):
        self.answer = answer

    def __index__(self):
        return self.answer()


@fatal
def test_an_error_from_index_propagates_from_direction_equality(error):
    with pytest.raises(error):
        kc.TradeDirection.Long == Index(raiser(error))  # noqa: B015  (the comparison is the point)
    with pytest.raises(error):
        kc.TradeDirection.Short != Index(raiser(error))  # noqa: B015


@pytest.mark.parametrize("other,equal", [
    (Index(lambda: int(kc.TradeDirection.Long)), True),
    (Index(lambda: 2**70), False),  # does not fit
    (Index(lambda: 1.5), False),    # __index__ returning a float: TypeError, no integer
    (1.0, False),                   # no __index__
    ("Long", False),
    (None, False),
])
def test_direction_equality_without_an_integer_is_false(other, equal):
    assert (kc.TradeDirection.Long == other) is equal
    assert (kc.TradeDirection.Long != other) is not equal


# --- names of types in error messages -------------------------------------------------

def object_of_type_named_by(answer):
    meta = type("Meta", (type,), {"__name__": property(lambda cls: answer())})
    return meta("Odd", (), {})()


@fatal
def test_an_error_from_a_type_name_propagates_from_the_message(error):
    odd = object_of_type_named_by(raiser(error))
    with pytest.raises(error):
        kc.expectancy(odd)
    with pytest.raises(error):
        kc.OhlcvBar.from_dict(Cols(open_time=odd, close_time=None, open=1.0, high=1.0, low=1.0, close=1.0,
                                   volume=1.0))


@pytest.mark.parametrize("answer", [raiser(AttributeError), lambda: 42, lambda: "\ud800"],
                         ids=["no name", "not a str", "not encodable"])
def test_a_type_without_a_usable_name_is_named_question_mark(answer):
    with pytest.raises(TypeError, match=r"^argument 'pnl': '\?' object cannot be converted to 'Sequence'$"):
        kc.expectancy(object_of_type_named_by(answer))


# --- the text of an error that gets the argument's name -------------------------------

def float_raising(error_type):
    class Value:
        def __float__(self):
            raise error_type()
    return Value()


def type_error_whose_text_raises(error):
    return type("Odd", (TypeError,), {"__str__": raiser(error)})


@fatal
def test_an_error_from_the_text_of_an_argument_error_propagates(error):
    with pytest.raises(error):
        kc.OhlcvBar(open=float_raising(type_error_whose_text_raises(error)))


def test_an_argument_error_without_a_text_is_prefixed_with_an_empty_text():
    with pytest.raises(TypeError, match="^argument 'open': $"):
        kc.OhlcvBar(open=float_raising(type_error_whose_text_raises(TypeError)))


# --- numpy's bool is known by its C type, not by a name Python code can give ---------

def open_times_sorted(ascending):
    store = kc.Ohlcv.from_bars(bars_of(rising(3)))
    store.sort(ascending)
    return [b.open_time for b in store]


@pytest.mark.parametrize("value", [np.bool_(True), np.bool_(False), np.array([True])[0]])
def test_a_numpy_bool_is_read_as_a_bool(value):
    assert open_times_sorted(value) == open_times_sorted(bool(value))


@pytest.mark.parametrize("name", ["bool_", "bool"])
@pytest.mark.parametrize("module", ["numpy", "builtins"])
def test_a_class_named_as_numpys_bool_is_no_bool(name, module):
    stand_in = type(name, (), {"__module__": module, "__bool__": lambda self: True})()
    with pytest.raises(TypeError, match=f"^argument 'ascending': '{name}' object cannot be converted to 'PyBool'$"):
        open_times_sorted(stand_in)


def test_a_numpy_bool_array_is_read_as_its_list():
    def barssince(condition):
        return _lib.Incr_fn_barssince_9ddc0d(kc.Ctx(kc.Ohlcv.from_bars(bars_of(rising(3))))).collect(condition)

    assert barssince(np.array([True, False, False])) == barssince([True, False, False]) == [0, 1, 2]
