"""The binding layer as Python sees it: argument kinds and their messages, argument
binding errors, signatures, type objects, borrow flags and thread binding."""
import gc
import inspect
import math
from datetime import datetime, timedelta, timezone

import pytest

import _lib
import kelvane_core as kc
from conftest import utc
from thread_support import in_thread

CLASSES = [kc.Timeframe, kc.Sym, kc.SymKind, kc.Ohlcv, kc.Ctx, kc.OhlcvBar, kc.CtxSkip]
CTX_UNSENDABLE = "kelvane_core::ctx_py::PyCtx is unsendable, but sent to another thread"
CTX_DROPPED = "kelvane_core::ctx_py::PyCtx is unsendable, but is being dropped on another thread"


def message(call):
    with pytest.raises(Exception) as info:
        call()
    return type(info.value), str(info.value)


class Floaty:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class Indexy:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Raising:
    """Conversion hooks that fail with a chosen exception."""

    def __init__(self, exc):
        self.exc = exc

    def __float__(self):
        raise self.exc

    def __index__(self):
        raise self.exc


class Truthy:
    def __bool__(self):
        return True


# ---- float ----

def as_float(value):
    return kc.OhlcvBar(open=value).open


@pytest.mark.parametrize("value,expected", [
    (1.25, 1.25), (3, 3.0), (-7, -7.0), (True, 1.0), (False, 0.0), (Floaty(2.5), 2.5), (Indexy(4), 4.0),
    (math.inf, math.inf), (-math.inf, -math.inf), (10**20, 1e20),
])
def test_float_kind_takes(value, expected):
    assert as_float(value) == expected


def test_float_kind_takes_nan_and_numpy():
    assert math.isnan(as_float(math.nan))
    np = pytest.importorskip("numpy")
    assert as_float(np.float64(0.5)) == 0.5 and as_float(np.int32(3)) == 3.0


@pytest.mark.parametrize("value,expected", [
    ("1", (TypeError, "argument 'open': must be real number, not str")),
    (b"1", (TypeError, "argument 'open': must be real number, not bytes")),
    (1j, (TypeError, "argument 'open': must be real number, not complex")),
    (Raising(TypeError("bad float")), (TypeError, "argument 'open': bad float")),
    (Raising(ValueError("no value")), (ValueError, "no value")),
    (Raising(ZeroDivisionError("zero")), (ZeroDivisionError, "zero")),
    (10**400, (OverflowError, "int too large to convert to float")),
])
def test_float_kind_refuses(value, expected):
    assert message(lambda: kc.OhlcvBar(open=value)) == expected


def test_float_kind_none_is_refused_where_not_optional():
    s = kc.Sym()
    assert message(lambda: setattr(s, "min_tick", None)) == (
        TypeError, "argument 'min_tick': must be real number, not NoneType")


# ---- int (the index of Ohlcv, a signed 32-bit int) ----

@pytest.fixture
def five():
    return kc.Ohlcv.from_bars([kc.OhlcvBar(close=float(i)) for i in range(5)])


@pytest.mark.parametrize("index,close", [(1, 1.0), (True, 1.0), (Indexy(3), 3.0), (-1, 4.0)])
def test_int_kind_takes(five, index, close):
    assert five[index].close == close


def test_int_kind_takes_numpy(five):
    np = pytest.importorskip("numpy")
    assert five[np.int64(2)].close == 2.0


@pytest.mark.parametrize("index,expected", [
    (1.0, (TypeError, "argument 'index': 'float' object cannot be interpreted as an integer")),
    ("1", (TypeError, "argument 'index': 'str' object cannot be interpreted as an integer")),
    (None, (TypeError, "argument 'index': 'NoneType' object cannot be interpreted as an integer")),
    (Raising(TypeError("bad index")), (TypeError, "argument 'index': bad index")),
    (Raising(KeyError("k")), (KeyError, "'k'")),
])
def test_int_kind_refuses(five, index, expected):
    assert message(lambda: five[index]) == expected


@pytest.mark.parametrize("index", [2**31, -2**31 - 1, 2**63, -2**63 - 1])
def test_int_kind_out_of_range_overflows_unprefixed(five, index):
    exc, text = message(lambda: five[index])
    assert exc is OverflowError and not text.startswith("argument")


# ---- count ----

def skip_bars(count):
    ctx = kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar()] * 3))
    ctx.skip(kc.CtxSkip.bars(count))
    return ctx.bar_index


COUNT_TAKERS = {
    "Timeframe.Days": lambda v: kc.Timeframe.Days(v).days,
    "Ohlcv.head": lambda v: len(kc.Ohlcv.from_bars([kc.OhlcvBar()] * 3).head(v)),
    "CtxSkip.bars": skip_bars,
}


@pytest.mark.parametrize("take", list(COUNT_TAKERS.values()), ids=list(COUNT_TAKERS))
def test_count_kind(take):
    assert take(0) == 0
    assert take(2) == 2
    assert take(Indexy(1)) == 1
    assert take(True) == 1
    for negative in (-1, Indexy(-1), -2**70):
        exc, text = message(lambda: take(negative))
        assert exc is OverflowError and not text.startswith("argument")
    assert message(lambda: take(2**64))[0] is OverflowError
    exc, text = message(lambda: take(1.0))
    assert exc is TypeError and text.endswith("'float' object cannot be interpreted as an integer")
    assert text.startswith("argument '")


def test_count_kind_full_range():
    assert kc.Timeframe.Days(2**64 - 1).days == 2**64 - 1
    np = pytest.importorskip("numpy")
    assert kc.Timeframe.Days(np.uint64(2**64 - 1)).days == 2**64 - 1


# ---- bool ----

def test_bool_kind_takes_true_false_and_numpy():
    o = kc.Ohlcv.from_bars([kc.OhlcvBar(utc(2024, 1, d)) for d in (2, 1, 3)])
    o.sort(True)
    assert [t.day for t in o.open_time] == [1, 2, 3]
    o.sort(False)
    assert [t.day for t in o.open_time] == [3, 2, 1]
    np = pytest.importorskip("numpy")
    o.sort(np.bool_(True))
    assert [t.day for t in o.open_time] == [1, 2, 3]
    o.sort(np.array([False])[0])
    assert [t.day for t in o.open_time] == [3, 2, 1]


@pytest.mark.parametrize("value,type_name", [
    (1, "int"), (0, "int"), (None, "NoneType"), ("True", "str"), (1.0, "float"), (Truthy(), "Truthy"), ([], "list"),
])
def test_bool_kind_refuses(value, type_name):
    assert message(lambda: kc.Ohlcv().sort(value)) == (
        TypeError, f"argument 'ascending': '{type_name}' object cannot be converted to 'PyBool'")


# ---- text ----

class StrSub(str):
    pass


def test_text_kind_takes_str_and_subclasses():
    assert str(kc.Timeframe.from_str(StrSub("5D"))) == "5D"
    assert str(kc.SymKind.Other(StrSub("x"))) == "x"
    s = kc.Sym()
    s.ticker = StrSub("AB")
    assert type(s.ticker) is str and s.ticker == "AB"


@pytest.mark.parametrize("value,type_name", [(b"5D", "bytes"), (5, "int"), (["5D"], "list"), (None, "NoneType")])
def test_text_kind_refuses(value, type_name):
    inner = f"'{type_name}' object cannot be converted to 'PyString'"
    assert message(lambda: kc.Timeframe.from_str(value)) == (TypeError, f"argument 'timeframe': {inner}")
    assert message(lambda: kc.SymKind.Other(value)) == (TypeError, f"argument 'kind': {inner}")


def test_text_kind_none_clears_an_optional_text():
    s = kc.Sym.BTC_USD()
    s.ticker = None
    assert s.ticker is None
    assert message(lambda: setattr(s, "ticker", b"x")) == (
        TypeError, "argument 'ticker': 'bytes' object cannot be converted to 'PyString'")


# ---- instant and duration (fuller tables live with their classes) ----

def test_instant_kind_messages():
    assert message(lambda: kc.CtxSkip.open_time_eq("2024")) == (
        TypeError, "argument 'open_time': 'str' object cannot be converted to 'PyDateTime'")
    assert message(lambda: kc.CtxSkip.open_time_eq(datetime(2024, 1, 1))) == (
        TypeError, "argument 'open_time': expected a datetime with non-None tzinfo")
    assert message(lambda: kc.CtxSkip.open_time_eq(datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=3))))) == (
        ValueError, "expected datetime.timezone.utc")


class DeltaSub(timedelta):
    pass


def test_duration_kind():
    assert repr(kc.Timeframe.from_duration(DeltaSub(days=2))) == "Days(2)"
    for value, type_name in [(3600, "int"), (3600.0, "float"), (utc(2024, 1, 1), "datetime"), (None, "NoneType")]:
        assert message(lambda: kc.Timeframe.from_duration(value)) == (
            TypeError, f"argument 'duration': '{type_name}' object cannot be converted to 'PyDelta'")


# ---- sequence ----

class BarSequence:
    def __init__(self, bars):
        self.bars = bars

    def __len__(self):
        return len(self.bars)

    def __getitem__(self, i):
        return self.bars[i]


@pytest.mark.parametrize("make", [list, tuple, BarSequence], ids=["list", "tuple", "own sequence"])
def test_sequence_kind_takes_any_sequence(make):
    bars = [kc.OhlcvBar(close=1.0), kc.OhlcvBar(close=2.0)]
    assert kc.Ohlcv.from_bars(make(bars)).close == [1.0, 2.0]


@pytest.mark.parametrize("value,text", [
    ("ab", "argument 'bars': Can't extract `str` to `Vec`"),
    (StrSub("ab"), "argument 'bars': Can't extract `str` to `Vec`"),
    ("", "argument 'bars': Can't extract `str` to `Vec`"),
    ([kc.OhlcvBar(), "x"], "argument 'bars': 'str' object cannot be converted to 'OhlcvBar'"),
    ((kc.OhlcvBar(), kc.OhlcvBar(), 3.0), "argument 'bars': 'float' object cannot be converted to 'OhlcvBar'"),
])
def test_sequence_kind_refuses(value, text):
    assert message(lambda: kc.Ohlcv.from_bars(value)) == (TypeError, text)


@pytest.mark.parametrize("value", [iter([]), (b for b in []), {}, {1}, 5, None])
def test_sequence_kind_refuses_non_sequences(value):
    exc, text = message(lambda: kc.Ohlcv.from_bars(value))
    assert exc is TypeError and text.startswith("argument 'bars': ")


def test_sequence_item_errors_pass_as_they_are():
    class Broken(BarSequence):
        def __getitem__(self, i):
            raise LookupError("gone")

    assert message(lambda: kc.Ohlcv.from_bars(Broken([1]))) == (LookupError, "gone")


class LyingLength(BarSequence):
    """A sequence whose length promises far more items than it holds."""

    def __len__(self):
        return 2**62


def pushed(seq):
    store = kc.Ohlcv()
    store.push_many(seq)
    return store


@pytest.mark.parametrize("call,item", [
    (lambda seq: kc.Ohlcv.from_bars(seq).close, kc.OhlcvBar(close=1.0)),
    (lambda seq: pushed(seq).close, kc.OhlcvBar(close=1.0)),
    (lambda seq: _lib.Incr_fn_sma_a116cc(kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar()]))).collect(seq, 1), 1.0),
], ids=["from_bars", "push_many", "collect"])
def test_a_sequence_length_is_not_trusted_for_memory(call, item):
    # Only the items it holds are taken, as iterating it takes them.
    assert call(LyingLength([item])) == call([item]) == [1.0]


# ---- optional ----

def test_optional_kind_none_and_omitted_give_the_default():
    for bar in (kc.OhlcvBar(), kc.OhlcvBar(None, None, None, None, None, None, None),
                kc.OhlcvBar(open_time=None, volume=None)):
        assert bar.open_time is None and bar.close_time is None and math.isnan(bar.volume)
    for ctx in (kc.Ctx(), kc.Ctx(None), kc.Ctx(None, None), kc.Ctx(sym=None)):
        assert len(ctx) == 0 and str(ctx.sym) == "Sym(ticker_id=None, id=None, kind=Unknown)"


# ---- instance ----

@pytest.mark.parametrize("call,text", [
    (lambda: kc.OhlcvBar().merge(kc.Sym()), "argument 'other': 'Sym' object cannot be converted to 'OhlcvBar'"),
    (lambda: kc.Ohlcv().extend(kc.Ctx()), "argument 'other': 'Ctx' object cannot be converted to 'Ohlcv'"),
    (lambda: kc.Ctx(kc.Ctx()), "argument 'ohlcv': 'Ctx' object cannot be converted to 'Ohlcv'"),
    (lambda: kc.Ctx(None, kc.Sym), "argument 'sym': 'type' object cannot be converted to 'Sym'"),
    (lambda: kc.Ctx().skip(kc.Timeframe.Days(1)),
     "argument 'skip': 'Timeframe' object cannot be converted to 'CtxSkip'"),
    (lambda: _lib.Incr_fn_sma_a116cc(kc.Ohlcv()), "argument 'ctx': 'Ohlcv' object cannot be converted to 'Ctx'"),
])
def test_instance_kind_refuses_other_types(call, text):
    assert message(call) == (TypeError, text)


def test_instance_kind_copies_value_classes():
    sym = kc.Sym()
    ctx = kc.Ctx(None, sym)
    sym.ticker = "X"
    assert ctx.sym.ticker is None
    tf = kc.Timeframe.Days(1)
    o = kc.Ohlcv()
    o.timeframe = tf
    assert o.timeframe is not tf


# ---- argument binding ----

@pytest.mark.parametrize("call,text", [
    (lambda: kc.Timeframe.Days(), "Days() missing 1 required positional argument: 'value'"),
    (lambda: kc.Ohlcv().head(), "head() missing 1 required positional argument: 'count'"),
    (lambda: kc.Ohlcv().head(1, 2), "head() takes 1 positional argument but 2 were given"),
    (lambda: kc.Ohlcv().head(1, count=1), "head() got multiple values for argument 'count'"),
    (lambda: kc.Ohlcv().head(n=1), "head() got an unexpected keyword argument 'n'"),
    (lambda: kc.Ohlcv().pop(1), "pop() takes 0 positional arguments but 1 was given"),
    (lambda: kc.Ohlcv().pop(x=1), "pop() got an unexpected keyword argument 'x'"),
    (lambda: kc.Timeframe.Unknown(1, 2), "Unknown() takes 0 positional arguments but 2 were given"),
    (lambda: kc.OhlcvBar(*range(8)), "OhlcvBar() takes 7 positional arguments but 8 were given"),
    (lambda: kc.OhlcvBar(None, open_time=None), "OhlcvBar() got multiple values for argument 'open_time'"),
    (lambda: kc.OhlcvBar(time=None), "OhlcvBar() got an unexpected keyword argument 'time'"),
    (lambda: kc.Ctx(None, None, None), "Ctx() takes 2 positional arguments but 3 were given"),
    (lambda: kc.Ctx(store=None), "Ctx() got an unexpected keyword argument 'store'"),
    (lambda: kc.Ohlcv(1), "Ohlcv() takes 0 positional arguments but 1 was given"),
    (lambda: kc.Sym(ticker="X"), "Sym() got an unexpected keyword argument 'ticker'"),
    (lambda: kc.Sym.from_dict(), "from_dict() missing 1 required positional argument: 'dict'"),
    (lambda: kc.OhlcvBar.from_dict(1, 2), "from_dict() takes 1 positional argument but 2 were given"),
])
def test_binding_errors(call, text):
    assert message(call) == (TypeError, text)


def test_keyword_and_positional_bind_to_the_same_parameter():
    a = kc.OhlcvBar(utc(2024, 1, 1), close=2.0, volume=3.0)
    b = kc.OhlcvBar(volume=3.0, close=2.0, open_time=utc(2024, 1, 1))
    assert str(a) == str(b)


def test_only_type_errors_are_wrapped_and_the_cause_is_kept():
    with pytest.raises(TypeError) as info:
        kc.OhlcvBar(high=Raising(TypeError("inner")))
    assert str(info.value) == "argument 'high': inner"
    assert isinstance(info.value.__cause__, TypeError) and str(info.value.__cause__) == "inner"
    assert message(lambda: kc.OhlcvBar(high=Raising(RuntimeError("kept")))) == (RuntimeError, "kept")


@pytest.mark.parametrize("call,inner", [
    (lambda: kc.Timeframe.from_str(5), "'int' object cannot be converted to 'PyString'"),
    (lambda: kc.Timeframe.Days(1.5), "'float' object cannot be interpreted as an integer"),
    (lambda: kc.Ohlcv.from_bars("ab"), "Can't extract `str` to `Vec`"),
    (lambda: kc.OhlcvBar(open="x"), "must be real number, not str"),
    (lambda: kc.OhlcvBar(open_time=datetime(2024, 1, 1)), "expected a datetime with non-None tzinfo"),
    (lambda: kc.Ctx(1), "'int' object cannot be converted to 'Ohlcv'"),
])
def test_wrapped_errors_chain_a_real_exception(call, inner):
    import traceback
    with pytest.raises(TypeError) as info:
        call()
    cause = info.value.__cause__
    assert type(cause) is TypeError and str(cause) == inner
    text = "".join(traceback.format_exception(info.value))
    assert "The above exception was the direct cause" in text and inner in text


# ---- signatures and type objects ----

@pytest.mark.parametrize("cls", [kc.Timeframe, kc.Sym, kc.SymKind, kc.Ohlcv, kc.Ctx, kc.OhlcvBar, kc.CtxSkip])
def test_class_names(cls):
    assert cls.__module__ == "kelvane_core"
    assert cls.__qualname__ == cls.__name__


def test_a_bound_method_signature_leaves_out_the_receiver():
    assert str(inspect.signature(kc.Ohlcv().head)) == "(count)"


@pytest.mark.parametrize("cls", [kc.Timeframe, kc.SymKind, kc.CtxSkip])
def test_no_constructor(cls):
    for call in (lambda: cls(), lambda: cls(1), lambda: cls(x=1)):
        assert message(call) == (TypeError, f"No constructor defined for {cls.__name__}")


def test_hidden_iterator_type_has_no_constructor():
    it_type = type(iter(kc.Ohlcv()))
    assert message(lambda: it_type()) == (TypeError, f"No constructor defined for {it_type.__name__}")


@pytest.mark.parametrize("cls", CLASSES + [type(iter(kc.Ohlcv()))])
def test_no_subclassing(cls):
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("cls", CLASSES)
def test_types_are_immutable(cls):
    with pytest.raises(TypeError):
        cls.extra = 1
    with pytest.raises(TypeError):
        del cls.__text_signature__


@pytest.mark.parametrize("make,prop", [
    (kc.OhlcvBar, p) for p in ("open_time", "close_time", "open", "high", "low", "close", "volume")
] + [
    (kc.Sym, p) for p in ("id", "ticker_id", "kind", "min_tick", "min_qty", "prefix", "currency", "base_currency",
                          "ticker", "country", "price_scale", "point_value", "metadata")
] + [(kc.Ohlcv, "timeframe")])
def test_deleting_a_property(make, prop):
    obj = make()
    assert message(lambda: delattr(obj, prop)) == (AttributeError, "can't delete attribute")


def test_instances_take_no_new_attributes():
    for obj in (kc.OhlcvBar(), kc.Sym(), kc.Ohlcv(), kc.Ctx(), kc.Timeframe.Days(1)):
        with pytest.raises(AttributeError):
            obj.extra = 1


# ---- borrow flags ----

def test_receiver_is_held_exclusively_against_itself():
    bar = kc.OhlcvBar(close=1.0)
    assert message(lambda: bar.merge(bar)) == (RuntimeError, "Already mutably borrowed")
    o = kc.Ohlcv.from_bars([bar])
    assert message(lambda: o.extend(o)) == (RuntimeError, "Already mutably borrowed")
    # Both flags are free again afterwards.
    assert bar.merge(kc.OhlcvBar()).close == 1.0
    o.extend(o.ref())
    assert len(o) == 2


def test_a_conversion_that_reenters_the_held_receiver():
    ctx = kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(close=1.0)] * 3))
    sma = _lib.Incr_fn_sma_a116cc(ctx)

    class Reenter:
        def __float__(self):
            return sma.next(1.0, 2)

    assert message(lambda: sma.next(Reenter(), 2)) == (RuntimeError, "Already borrowed")
    assert sma.next(1.0, 1) == 1.0


def test_setters_convert_before_they_take_the_object():
    bar = kc.OhlcvBar(close=1.0)

    class ReadsBar:
        def __float__(self):
            bar.low = 0.5
            return bar.close + 1.0

    bar.high = ReadsBar()
    assert (bar.high, bar.low) == (2.0, 0.5)
    sym = kc.Sym()

    class ReadsSym:
        def __float__(self):
            sym.ticker = "T"
            return 0.25

    sym.min_tick = ReadsSym()
    assert (sym.min_tick, sym.ticker) == (0.25, "T")


# ---- thread binding ----



@pytest.fixture
def ctx3():
    return kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(utc(2024, 1, 1, i), close=float(i)) for i in range(3)]),
                  kc.Sym.BTC_USD())


CTX_USES = {
    "next": lambda c: c.next(),
    "__next__": lambda c: next(c),
    "reset": lambda c: c.reset(),
    "skip": lambda c: c.skip(kc.CtxSkip.end()),
    "copy": lambda c: c.copy(),
    "ref": lambda c: c.ref(),
    "len": lambda c: len(c),
    "bar_index": lambda c: c.bar_index,
    "bar": lambda c: c.bar,
    "is_initialized": lambda c: c.is_initialized,
    "sym": lambda c: c.sym,
    "ohlcv": lambda c: c.ohlcv,
    "indicator on it": lambda c: _lib.Incr_fn_sma_a116cc(c),
}


@pytest.mark.parametrize("use", list(CTX_USES.values()), ids=list(CTX_USES))
def test_ctx_refuses_use_from_another_thread(ctx3, use):
    with pytest.raises(RuntimeError) as info:
        in_thread(lambda: use(ctx3))
    assert str(info.value) == CTX_UNSENDABLE
    assert (ctx3.bar_index, ctx3.is_initialized) == (0, False)
    assert ctx3.next() == 0


def reported(reports):
    gc.collect()
    return [(r.exc_type, str(r.exc_value)) for r in reports]


def test_ctx_made_on_a_thread_is_bound_to_that_thread(unraisable):
    o = kc.Ohlcv.from_bars([kc.OhlcvBar(close=1.0)])
    holder = []

    def make_and_use():
        ctx = kc.Ctx(o)
        holder.append(ctx)
        return ctx.next(), ctx.copy().bar_index

    assert in_thread(make_and_use) == (0, 0)
    assert message(lambda: holder[0].next()) == (RuntimeError, CTX_UNSENDABLE)
    assert reported(unraisable) == []
    holder.clear()  # dropped here, away from the thread that made it
    assert reported(unraisable) == [(RuntimeError, CTX_DROPPED)]


def test_ctx_dropped_on_another_thread_is_reported_and_leaked(unraisable):
    store = kc.Ohlcv.from_bars([kc.OhlcvBar(close=float(i)) for i in range(3)])
    ctx = kc.Ctx(store)
    holder = [ctx, ctx.ref()]
    del ctx
    in_thread(holder.clear)
    assert reported(unraisable) == [(RuntimeError, CTX_DROPPED)] * 2
    # The store behind the leaked cursor stays sound for its other handles.
    assert store.close == [0.0, 1.0, 2.0]


def test_ctx_dropped_on_its_own_thread_reports_nothing(unraisable):
    ctx = kc.Ctx()
    with pytest.raises(RuntimeError):
        in_thread(lambda: ctx.next())
    del ctx
    assert reported(unraisable) == []


def test_value_classes_work_from_any_thread(unraisable):
    bar = kc.OhlcvBar(utc(2024, 1, 1), close=1.0)
    sym = kc.Sym.ETH_USD()
    kind = kc.SymKind.Forex()
    tf = kc.Timeframe.Days(2)
    o = kc.Ohlcv.from_bars([bar])
    skip = kc.CtxSkip.end()

    def use():
        bar.close = 2.0
        sym.currency = "EUR"
        o.push(bar.merge(kc.OhlcvBar(close=3.0)))
        o.timeframe = tf
        made = [kc.OhlcvBar(close=4.0), kc.Sym(), kc.Timeframe.from_str("1h"), kc.Ohlcv(), kc.CtxSkip.bars(1)]
        return (str(kind), repr(tf), len(o), o[-1].close, made)

    text, variant, length, last, made = in_thread(use)
    assert (text, variant, length, last) == ("forex", "Days(2)", 2, 2.0)
    assert bar.close == 2.0 and sym.currency == "EUR" and str(o.timeframe) == "2D"
    assert made[0].close == 4.0 and str(made[2]) == "1h"
    ctx = kc.Ctx(o)
    ctx.skip(skip)
    assert ctx.bar_index == 1
    # Value classes may also be dropped on another thread.
    holder = [bar, sym, kind, tf, o, skip, made]
    del bar, sym, kind, tf, o, skip, made, ctx
    in_thread(holder.clear)
    assert reported(unraisable) == []
