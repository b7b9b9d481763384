"""Arguments of the sequence kind: read in row order whatever the index, the same as
the call on list(seq), and float64 arrays read in bulk with exactly the values
element conversion gives."""
import math
import struct

import numpy as np
import pandas as pd
import pytest

import _lib
import kelvane_core as kc
from backtest_bars import bars_of, ctx_of, rising
from child_python import run_python
from conftest import bar_fields

S = kc.Signal
N = 4


def bits(value):
    """A value made comparable bit for bit: floats by their bytes, containers element-wise."""
    if isinstance(value, float):
        return struct.pack("<d", value)
    if isinstance(value, (list, tuple)):
        return tuple(bits(v) for v in value)
    if isinstance(value, dict):
        return tuple((k, bits(v)) for k, v in value.items())
    return value


def outcome(call, seq):
    """What a call gives: its result, or its exception's type and text."""
    try:
        return "ok", bits(call(seq))
    except Exception as e:  # noqa: BLE001  (the comparison is the point)
        return "error", type(e), str(e)


def sma_collect(seq):
    return _lib.Incr_fn_sma_a116cc(kc.Ctx(kc.Ohlcv.from_bars(bars_of(rising(N))))).collect(seq, 2)


def highest_collect(seq, bars=N):
    """One bar back at most: the collected values are the inputs themselves."""
    return _lib.Incr_fn_highest_598164(kc.Ctx(kc.Ohlcv.from_bars(bars_of(rising(bars))))).collect(seq, 1)


def barssince_collect(seq):
    return _lib.Incr_fn_barssince_9ddc0d(kc.Ctx(kc.Ohlcv.from_bars(bars_of(rising(N))))).collect(seq)


def signal_list(seq):
    bt = kc.Backtest(ctx_of(rising(N)))
    bt.signal_list(seq)
    return bt.equity_list, [t.to_dict() for t in bt.trades], bt.position_size


def from_bars(seq):
    return [bar_fields(b) for b in kc.Ohlcv.from_bars(seq).bars]


def push_many(seq):
    store = kc.Ohlcv.from_bars(bars_of([(1.0, 2.0)]))
    store.push_many(seq)
    return [bar_fields(b) for b in store.bars]


def from_pandas_close(seq):
    return kc.Ohlcv.from_pandas(type("Frame", (), {"close": seq})()).close


# Each call with row values that give a different result in any other order.
CALLS = {
    "collect series": (sma_collect, [4.0, 1.0, 3.0, 2.0]),
    "collect condition": (barssince_collect, [True, False, None, True]),
    "signal_list": (signal_list, [S.Size(1), S.Size(2), S.Size(-3), S.Hold()]),
    "from_bars": (from_bars, bars_of([(1.0, 2.0), (4.0, 3.0), (2.0, 5.0), (3.0, 1.0)])),
    "push_many": (push_many, bars_of([(1.0, 2.0), (4.0, 3.0), (2.0, 5.0), (3.0, 1.0)])),
    "expectancy": (kc.expectancy, [10.0, -5.0, 20.0, 30.0]),
}


def unsorted(values):
    return pd.Series(values, index=[3, 1, 2, 0])


def filtered_column(values):
    frame = pd.DataFrame({"v": [values[0], values[0]] + list(values), "keep": [False, False] + [True] * N})
    return frame[frame["keep"]]["v"]


def dated(values):
    return pd.Series(values, index=pd.date_range("2024-01-01", periods=N, freq="D", tz="UTC"))


def labelled(values):
    return pd.Series(values, index=["d", "b", "c", "a"])


INDEXES = [unsorted, filtered_column, dated, labelled]


@pytest.mark.parametrize("name", CALLS)
@pytest.mark.parametrize("indexed", INDEXES)
def test_series_are_read_in_row_order(name, indexed):
    call, values = CALLS[name]
    series = indexed(values)
    assert list(series) == list(values)
    assert outcome(call, series) == outcome(call, list(series)) == outcome(call, list(values))
    assert outcome(call, series)[0] == "ok"


@pytest.mark.parametrize("name", ["collect series", "expectancy"])
@pytest.mark.parametrize("indexed", INDEXES)
def test_object_series_of_floats_are_read_in_row_order(name, indexed):
    call, values = CALLS[name]
    series = indexed(values).astype(object)
    assert outcome(call, series) == outcome(call, list(values))


class Held:
    """A sequence reached only through len and indexing; __len__ may say anything."""

    def __init__(self, items, length):
        self.items, self.length = items, length

    def __len__(self):
        return self.length() if callable(self.length) else self.length

    def __getitem__(self, i):
        return self.items[i]


def growing_length():
    counter = iter(range(10**6))
    return lambda: next(counter)


@pytest.mark.parametrize("name", CALLS)
@pytest.mark.parametrize("length", [2**62, 1, 0, growing_length], ids=["huge", "short", "zero", "changing"])
def test_a_lying_length_reads_what_iteration_gives(name, length):
    call, values = CALLS[name]
    seq = Held(values, length() if length is growing_length else length)
    iterated = [item for item in seq]  # list(seq) would trust the huge length
    assert outcome(call, seq) == outcome(call, iterated) == outcome(call, list(values))


class Mutator:
    """A float whose conversion runs Python code that changes the list being read."""

    def __init__(self, value, change):
        self.value, self.change = value, change

    def __float__(self):
        self.change()
        return self.value


def mutating_list(change):
    """A list of floats whose second element applies `change` to the list when converted."""
    items = [1.0]
    items += [Mutator(2.0, lambda: change(items)), 3.0, 4.0, 5.0]
    return items


CHANGES = {
    "cleared": lambda items: items.clear(),
    "shrunk": lambda items: items.__delitem__(slice(1, None)),
    "grown": lambda items: items.append(6.0) if len(items) < 6 else None,
    "replaced": lambda items: items.__setitem__(slice(None), [float(v) for v in range(10, 13)]),
    "reversed": lambda items: items.reverse(),
}


@pytest.mark.parametrize("change", CHANGES.values(), ids=CHANGES)
def test_a_list_changed_by_a_conversion_is_read_as_iteration_reads_it(change):
    iterated = highest_collect([float(v) for v in mutating_list(change)], bars=8)
    assert bits(highest_collect(mutating_list(change), bars=8)) == bits(iterated)
    assert bits(kc.expectancy(mutating_list(change))) == bits(kc.expectancy([float(v) for v in mutating_list(change)]))


# ---- bulk reads of float64 data ----

EDGES = [1.5, -0.0, 0.0, math.nan, -math.nan, struct.unpack("<d", bytes.fromhex("0100000000f8ff7f"))[0],
         math.inf, -math.inf, 5e-324, 1.7976931348623157e308, -2.5, 3.0]

FLOAT_READERS = {
    "collect": highest_collect,
    "collect sma": lambda seq: _lib.Incr_fn_sma_a116cc(
        kc.Ctx(kc.Ohlcv.from_bars(bars_of(rising(len(EDGES)))))).collect(seq, 3),
    "expectancy": kc.expectancy,
    "from_pandas": from_pandas_close,
}


def edges_array():
    return np.array(EDGES, dtype="float64")


FLOAT_INPUTS = {
    "ndarray": edges_array,
    "series, odd index": lambda: pd.Series(EDGES, index=list(range(len(EDGES)))[::-1]),
    "series, labels": lambda: pd.Series(EDGES, index=[f"r{i}" for i in range(len(EDGES))]),
    "strided view": lambda: np.repeat(edges_array(), 2)[::2],
    "reversed view": lambda: edges_array()[::-1],
    "frame column of a 2-d array": lambda: pd.DataFrame(np.stack([edges_array(), edges_array()[::-1]], axis=1))[1],
    "read-only": lambda: np.frombuffer(edges_array().tobytes()),
    "unaligned": lambda: np.frombuffer(b"\0" + edges_array().tobytes(), offset=1),
    "2-d column": lambda: edges_array()[:3].reshape(3, 1),
    "2-d row": lambda: edges_array()[:3].reshape(1, 3),
    "float32": lambda: np.array(EDGES[:8] + EDGES[-2:]).astype("float32"),
    "big-endian": lambda: edges_array().astype(">f8"),
    "int64": lambda: np.array([0, -1, 2**53 + 1, 2**63 - 1, -(2**63)], dtype="int64"),
    "int64 series": lambda: pd.Series([3, 1, 2**53 + 1], index=[2, 0, 1]),
    "object": lambda: np.array([1.5, 2, None], dtype=object),
    "object floats": lambda: np.array(EDGES, dtype=object),
    "nullable": lambda: pd.Series([1.5, None, 2.5], dtype="Float64"),
    "nullable without NA": lambda: pd.Series(EDGES[:3] + EDGES[6:], dtype="Float64", index=range(9, 0, -1)),
    "bool": lambda: np.array([True, False]),
    "ndarray subclass": lambda: edges_array().view(type("Sub", (np.ndarray,), {})),
    "empty": lambda: np.array([], dtype="float64"),
    "empty series": lambda: pd.Series([], dtype="float64"),
}


@pytest.mark.filterwarnings("ignore:Conversion of an array with ndim > 0:DeprecationWarning")
@pytest.mark.parametrize("reader", FLOAT_READERS.values(), ids=FLOAT_READERS)
@pytest.mark.parametrize("make", FLOAT_INPUTS.values(), ids=FLOAT_INPUTS)
def test_float_arrays_give_what_their_list_gives(reader, make):
    assert outcome(reader, make()) == outcome(reader, list(make()))


def test_float64_series_and_arrays_keep_every_bit():
    got = highest_collect(edges_array(), bars=len(EDGES))
    assert bits(got) == bits(EDGES)
    assert bits(highest_collect(pd.Series(EDGES, index=range(len(EDGES), 0, -1)), bars=len(EDGES))) == bits(EDGES)


def test_float64_series_are_read_without_iterating(monkeypatch):
    def refuse(self):
        raise AssertionError("iterated")

    monkeypatch.setattr(pd.Series, "__iter__", refuse)
    assert bits(highest_collect(pd.Series(EDGES), bars=len(EDGES))) == bits(EDGES)
    with pytest.raises(AssertionError, match="iterated"):
        highest_collect(pd.Series([1.5, 2.5], dtype="float32"))


@pytest.mark.parametrize("value,error", [
    (np.float64(1.0), TypeError),           # 0-d: no length
    (np.array(1.0), TypeError),
    ("1.0", TypeError),
    (None, TypeError),
    ({1.0: 1}, TypeError),
    ({1.0}, TypeError),
    ((x for x in [1.0]), TypeError),
])
def test_non_sequences_are_still_refused(value, error):
    with pytest.raises(error, match="^argument '_4994_src': "):
        sma_collect(value)


def test_str_is_still_refused_with_its_message():
    with pytest.raises(TypeError, match="^argument '_4994_src': Can't extract `str` to `Vec`$"):
        sma_collect("1.0")


HOSTILE_NUMPY = r"""
import sys, types
import kelvane_core as kc
import _lib

class ndarray:
    # Claims a million float64 values at an address nothing was allocated at.
    __array_interface__ = {"typestr": "<f8", "shape": (1 << 20,), "strides": None, "data": (16, False),
                           "version": 3}
    ndim, dtype = 1, "float64"
    def __len__(self): return 3
    def __getitem__(self, i): return [1.0, -2.0, 4.0][i]
    def __iter__(self): return iter([1.0, -2.0, 4.0])

fake = types.ModuleType("numpy")
fake.ndarray = ndarray
sys.modules["numpy"] = fake
ohlcv = kc.Ohlcv.from_bars([kc.OhlcvBar(None, None, 1.0, 1.0, 1.0, 1.0, 1.0)] * 3)
sma = _lib.Incr_fn_sma_a116cc
print(kc.expectancy(ndarray()) == kc.expectancy([1.0, -2.0, 4.0]),
      sma(kc.Ctx(ohlcv)).collect(ndarray(), 1) == [1.0, -2.0, 4.0])
"""


def test_an_array_type_made_in_python_is_read_element_by_element():
    # A module posing as numpy must not get its reported address copied from.
    assert run_python(HOSTILE_NUMPY, timeout=60) == "True True"


SIGNAL_DURING_A_LONG_READ = r"""
import signal
import numpy as np
import kelvane_core as kc
import _lib

class Stop(Exception):
    pass

def stop(*_):
    raise Stop

ctx = kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(None, None, 1.0, 1.0, 1.0, 1.0, 1.0)] * 3))
barssince = _lib.Incr_fn_barssince_9ddc0d
# Yielded by numpy's C iterator, so no Python code runs while it is read.
conditions = np.broadcast_to(np.True_, (1 << 26,))
signal.signal(signal.SIGALRM, stop)
signal.setitimer(signal.ITIMER_REAL, 0.01)
try:
    barssince(ctx).collect(conditions)
except Stop:
    pass
# Ended by the handler while reading, the collect left the cursor at the start;
# one that ran to the end before the handler did has taken the three bars.
print(barssince(ctx).collect([True] * 3))
"""


def test_a_signal_ends_the_read_of_a_long_sequence_made_in_c():
    assert run_python(SIGNAL_DURING_A_LONG_READ, timeout=300) == "[0, 0, 0]"
