"""DataFrame interchange: Ohlcv.from_pandas, Ohlcv.to_pandas and the column dict they share."""
import struct
import sys
import time
import zoneinfo
from datetime import datetime, timedelta, timezone, tzinfo
from types import SimpleNamespace as Cols

import dateutil.tz
import numpy as np
import pandas as pd
import pytest

import kelvane_core as kc
from conftest import UTC, utc

NAN = float("nan")
FIELDS = ("open_time", "close_time", "open", "high", "low", "close", "volume")
FLOATS = FIELDS[2:]


def exact(value):
    # Floats compared by their bits, so NaN equals NaN and -0.0 differs from 0.0.
    return struct.pack("<d", value) if isinstance(value, float) else value


def bar_key(bar):
    return tuple(exact(getattr(bar, f)) for f in FIELDS)


def keys(ohlcv):
    return [bar_key(b) for b in ohlcv]


def bar(*values):
    return kc.OhlcvBar(*values)


EDGE_BARS = [
    bar(utc(2024, 1, 2, 3, 4, 5, 123456), utc(2024, 1, 2, 3, 5), 1.0, 2.0, 0.5, 1.5, 10.0),
    bar(None, utc(2024, 1, 2, 3, 6), NAN, float("inf"), float("-inf"), -0.0, 0.0),
    bar(utc(2024, 1, 2, 3, 6), None, 1e300, 5e-324, -2.5, NAN, NAN),
    bar(None, None, NAN, NAN, NAN, NAN, NAN),
    bar(utc(1, 1, 1), utc(9999, 12, 31, 23, 59, 59, 999999), 1.0, 1.0, 1.0, 1.0, 1.0),
    bar(utc(1969, 12, 31, 23, 59, 59, 999999), utc(1970, 1, 1), 3.0, 3.0, 3.0, 3.0, 3.0),
]


@pytest.mark.parametrize(
    "bars",
    [EDGE_BARS, EDGE_BARS[1:2], EDGE_BARS[3:4] * 3, []],
    ids=["every-kind", "absent-open-time", "no-time-at-all", "empty"],
)
def test_round_trip_keeps_every_bar(bars):
    source = kc.Ohlcv.from_bars(bars)
    df = source.to_pandas()
    assert list(df.columns) == list(FIELDS)
    back = kc.Ohlcv.from_pandas(df)
    assert keys(back) == keys(source)
    assert back.timeframe.unknown


def test_to_pandas_gives_utc_times_keeping_microseconds_and_nat_for_absent():
    df = kc.Ohlcv.from_bars(EDGE_BARS[:3]).to_pandas()
    # pandas 3 infers microseconds from datetimes, pandas 2 nanoseconds.
    assert isinstance(df.open_time.dtype, pd.DatetimeTZDtype) and df.open_time.dtype.unit in ("us", "ns")
    assert str(df.open_time.dtype.tz) == "UTC"
    assert [str(df[c].dtype) for c in FLOATS] == ["float64"] * 5
    assert df.open_time[0] == pd.Timestamp("2024-01-02 03:04:05.123456", tz="UTC")
    assert df.open_time[1] is pd.NaT


@pytest.fixture
def recorded_frames(monkeypatch):
    calls = []

    def frame(*args, **kwargs):
        calls.append((args, kwargs))
        return "frame"

    monkeypatch.setattr(pd, "DataFrame", frame)
    return calls


def test_to_pandas_calls_DataFrame_with_the_column_dict(recorded_frames):
    store = kc.Ohlcv.from_bars(EDGE_BARS)
    assert store.to_pandas() == "frame"
    [(args, kwargs)] = recorded_frames
    assert kwargs == {} and len(args) == 1
    columns = args[0]
    assert type(columns) is dict and list(columns) == list(FIELDS)
    assert all(type(v) is list for v in columns.values())
    for name in FIELDS:
        assert [exact(v) for v in columns[name]] == [exact(getattr(b, name)) for b in EDGE_BARS]
    times = [t for name in FIELDS[:2] for t in columns[name] if t is not None]
    assert all(type(t) is datetime and t.tzinfo is UTC for t in times)
    assert all(type(x) is float for c in FLOATS for x in columns[c])


def test_to_pandas_of_an_empty_store_passes_seven_empty_lists(recorded_frames):
    kc.Ohlcv().to_pandas()
    [((columns,), _)] = recorded_frames
    assert columns == {name: [] for name in FIELDS}


def test_to_pandas_holds_no_lock_while_pandas_runs(monkeypatch):
    store = kc.Ohlcv.from_bars(EDGE_BARS[:2])
    seen = []

    def frame(columns):
        store.push(EDGE_BARS[2])  # would fail if the store were still locked
        seen.append(len(columns["open"]))

    monkeypatch.setattr(pd, "DataFrame", frame)
    store.to_pandas()
    assert seen == [2] and len(store) == 3


def test_to_pandas_without_pandas_raises_module_not_found(monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ModuleNotFoundError):
        kc.Ohlcv.from_bars(EDGE_BARS[:1]).to_pandas()


T1, T2, T3 = utc(2024, 1, 1, 10), utc(2024, 1, 1, 11), utc(2024, 1, 1, 12)


@pytest.mark.parametrize(
    "source, expected",
    [
        (pd.DataFrame({"time": [T1, T2], "open": [1.0, 2.0], "high": [1.0, 2.0], "low": [1.0, 2.0],
                       "close": [1.0, 2.0], "volume": [5, 6]}),
         [(T1, T1, 1.0, 1.0, 1.0, 1.0, 5.0), (T2, T2, 2.0, 2.0, 2.0, 2.0, 6.0)]),
        (pd.DataFrame({"open_time": [T1], "close_time": [T2], "time": [T3]}),
         [(T1, T2, NAN, NAN, NAN, NAN, NAN)]),
        (Cols(open_time=None, time=[T3]), [(None, T3, NAN, NAN, NAN, NAN, NAN)]),
        (Cols(volume=[1, 2, 3]), [(None, None, NAN, NAN, NAN, NAN, float(v)) for v in (1, 2, 3)]),
        (Cols(open=None, close=[1.0]), [(None, None, NAN, NAN, NAN, 1.0, NAN)]),
        ({"open": [1.0], "time": [T1]}, []),
        (object(), []),
    ],
    ids=["time-fills-both", "time-ignored", "none-takes-no-fallback", "volume-only", "none-column",
         "plain-dict", "no-columns"],
)
def test_from_pandas_columns_and_fallbacks(source, expected):
    result = kc.Ohlcv.from_pandas(source)
    assert keys(result) == [tuple(exact(v) for v in row) for row in expected]
    assert result.timeframe.unknown


class Raising:
    @property
    def close(self):
        raise RuntimeError("broken column")


NAIVE = datetime(2024, 1, 1)
PLUS_ONE = datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=1)))


@pytest.mark.parametrize(
    "source, error, message",
    [
        (Cols(close="1.0"), TypeError, "Can't extract `str` to `Vec`"),
        (Cols(open_time="2024"), TypeError, "Can't extract `str` to `Vec`"),
        (Cols(close=5), TypeError, "'int' object cannot be converted to 'Sequence'"),
        (Cols(open=iter([1.0])), TypeError, "'list_iterator' object cannot be converted to 'Sequence'"),
        (Cols(open=[1.0, None]), TypeError, "must be real number, not NoneType"),
        (Cols(high=pd.Series([1.0, "x"], dtype=object)), TypeError, "must be real number, not str"),
        (Cols(low=pd.Series([1.0, None], dtype="Float64")), TypeError, "must be real number, not NAType"),
        (Cols(open_time=[5]), TypeError, "'int' object cannot be converted to 'PyDateTime'"),
        (Cols(open_time=[NAIVE]), TypeError, "expected a datetime with non-None tzinfo"),
        (Cols(time=pd.Series([NAIVE])), TypeError, "expected a datetime with non-None tzinfo"),
        (Cols(close_time=[PLUS_ONE]), ValueError, "expected datetime.timezone.utc"),
        (Cols(time=pd.Series([T1]).dt.tz_convert("Europe/Berlin")), ValueError, "expected datetime.timezone.utc"),
        (Cols(time=pd.Series(np.array(["20000-01-01"], dtype="M8[s]")).dt.tz_localize("UTC")), ValueError,
         "datetime out of range"),
        (Cols(open=[1.0, 2.0, 3.0], close=[1.0, 2.0]), ValueError,
         "column 'close' has length 2, but column 'open' has length 3"),
        (Cols(open_time=[T1, T2], open=[1.0, 2.0, 3.0]), ValueError,
         "column 'open' has length 3, but column 'open_time' has length 2"),
        (Raising(), RuntimeError, "broken column"),
    ],
    ids=["str-float-column", "str-time-column", "not-a-sequence", "iterator", "none-element", "str-element", "nullable-na",
         "int-time", "naive-time", "naive-series", "plus-one", "berlin-series", "year-20000", "short-close",
         "long-open", "lookup-error"],
)
def test_from_pandas_refuses_bad_columns_with_unprefixed_messages(source, error, message):
    with pytest.raises(error) as info:
        kc.Ohlcv.from_pandas(source)
    assert str(info.value) == message


def test_every_column_is_converted_before_lengths_are_compared():
    with pytest.raises(TypeError, match="PyDateTime"):
        kc.Ohlcv.from_pandas(Cols(open=[1.0], close=[1.0, 2.0], close_time=[5]))


def test_each_column_attribute_is_looked_up_twice():
    reads = []

    class Counting:
        @property
        def open(self):
            reads.append("open")
            return [1.0]

    assert len(kc.Ohlcv.from_pandas(Counting())) == 1
    assert reads == ["open", "open"]


@pytest.mark.parametrize(
    "times",
    [
        pd.Series([T1, pd.NaT, T3]),
        pd.Series([T1, pd.NaT, T3], dtype=object),
        [T1, pd.NaT, T3],
        [T1, None, T3],
    ],
    ids=["utc-series", "object-series", "list-with-nat", "list-with-none"],
)
def test_nat_and_none_are_absent_times(times):
    assert [b.open_time for b in kc.Ohlcv.from_pandas(Cols(open_time=times))] == [T1, None, T3]


@pytest.mark.parametrize("zone", ["Europe/Berlin", "America/New_York"])
def test_a_column_of_nat_only_needs_no_utc_zone(zone):
    column = pd.Series([pd.NaT, pd.NaT]).dt.tz_localize(zone)
    assert [b.open_time for b in kc.Ohlcv.from_pandas(Cols(open_time=column))] == [None, None]


@pytest.mark.parametrize(
    "zone",
    [dateutil.tz.tzutc(), zoneinfo.ZoneInfo("UTC"), zoneinfo.ZoneInfo("Etc/UTC"), timezone(timedelta(0), "Z")],
    ids=["dateutil", "zoneinfo-UTC", "zoneinfo-Etc/UTC", "zero-offset"],
)
@pytest.mark.parametrize("form", ["series", "list"])
def test_another_librarys_utc_is_utc(zone, form):
    series = pd.Series([T1, pd.NaT, T2]).dt.tz_convert(zone)
    column = series if form == "series" else [t.to_pydatetime() if t is not pd.NaT else None for t in series]
    assert all(t is None or t.tzinfo is not UTC for t in column)
    result = kc.Ohlcv.from_pandas(Cols(time=column))
    assert [b.open_time for b in result] == [T1, None, T2]
    assert all(b.open_time is None or b.open_time.tzinfo is UTC for b in result)


class UtcUntilSummer(tzinfo):
    """UTC by offset and name until June 2024, an hour ahead from then on."""

    def utcoffset(self, dt):
        return timedelta(0) if dt is None or dt.replace(tzinfo=None) < datetime(2024, 6, 1) else timedelta(hours=1)

    def tzname(self, dt):
        return "UTC"

    def dst(self, dt):
        return timedelta(0)


def time_outcome(column):
    try:
        return "ok", kc.Ohlcv.from_pandas(Cols(open_time=column)).open_time
    except Exception as e:  # noqa: BLE001  (the comparison is the point)
        return "error", type(e), str(e)


@pytest.mark.parametrize("zone", [
    UTC, timezone(timedelta(0), "Z"), zoneinfo.ZoneInfo("UTC"), dateutil.tz.tzutc(), UtcUntilSummer(),
    zoneinfo.ZoneInfo("Europe/London"), timezone(timedelta(hours=1)),
], ids=["timezone.utc", "zero-offset", "zoneinfo-UTC", "dateutil", "UTC until summer", "Europe/London",
        "UTC+01:00"])
def test_a_zoned_column_reads_in_bulk_as_element_by_element(zone):
    # Winter rows first, in a zone that may be UTC there and not in summer.
    column = pd.Series(pd.to_datetime(["2024-01-01 10:00", None, "2024-02-01 00:00", "2024-07-01 00:00"])).dt.tz_localize(zone)
    bulk = time_outcome(column)
    assert bulk == time_outcome(column.astype(object)) == time_outcome(list(column))
    if bulk[0] == "error":
        assert bulk[1:] == (ValueError, "expected datetime.timezone.utc")


def test_a_zone_that_is_utc_only_at_its_first_rows_is_refused():
    column = pd.Series(pd.to_datetime(["2024-01-01", "2024-07-01"])).dt.tz_localize(UtcUntilSummer())
    with pytest.raises(ValueError, match="^expected datetime.timezone.utc$"):
        kc.Ohlcv.from_pandas(Cols(open_time=column))


def test_columns_with_a_non_default_index_are_read_in_order():
    index = [10, 20, 30]
    frame = pd.DataFrame({
        "open_time": pd.Series([T1, T2, T3], index=index),                  # tz-aware datetime64
        "close_time": pd.Series([T2, None, T3], index=index, dtype=object),  # per element
        "open": pd.Series([1.5, 2.5, 3.5], index=index),                     # float64
        "high": pd.Series([1, 2, 3], index=index),                           # int64, per element
        "low": pd.Series([1.0, 2.0, 3.0], index=index, dtype=object),
        "close": pd.Series([1.0, 2.0, 3.0], index=index, dtype="float32"),
    }, index=index)
    result = kc.Ohlcv.from_pandas(frame)
    assert [b.open_time for b in result] == [T1, T2, T3]
    assert [b.close_time for b in result] == [T2, None, T3]
    assert result.open == [1.5, 2.5, 3.5]
    assert result.high == result.low == result.close == [1.0, 2.0, 3.0]


def test_a_frame_indexed_by_its_open_times_reads_the_other_columns():
    frame = kc.Ohlcv.from_bars(EDGE_BARS[:3]).to_pandas().set_index("open_time")
    result = kc.Ohlcv.from_pandas(frame)
    assert [b.open_time for b in result] == [None] * 3  # the index is no attribute
    assert [b.close_time for b in result] == [b.close_time for b in EDGE_BARS[:3]]


NS_TIMES = ["1969-12-31 23:59:59.999999999", "1970-01-01 00:00:00.000000001", "2024-02-29 12:34:56.789012345",
            None, "1677-09-22 00:12:43.145225"]


@pytest.mark.parametrize("unit", ["s", "ms", "us", "ns"])
def test_datetime64_units_read_as_their_elements_would(unit):
    column = pd.Series(pd.to_datetime(NS_TIMES, format="ISO8601")).dt.as_unit(unit).dt.tz_localize("UTC")
    bulk = kc.Ohlcv.from_pandas(Cols(open_time=column)).open_time
    per_element = kc.Ohlcv.from_pandas(Cols(open_time=list(column))).open_time
    assert bulk == per_element
    assert bulk[3] is None
    if unit == "ns":  # nanoseconds are dropped, also before 1970
        assert bulk[0] == utc(1969, 12, 31, 23, 59, 59, 999999)


def test_the_earliest_and_latest_nanosecond_ticks_read_as_their_elements_would():
    # The earliest tick is one above the smallest 64-bit count: its split into seconds
    # and a fraction must stay in range (the sanitizer build reports any overflow).
    column = pd.Series([pd.Timestamp.min, pd.Timestamp.max]).dt.tz_localize("UTC")
    bulk = kc.Ohlcv.from_pandas(Cols(open_time=column)).open_time
    assert bulk == kc.Ohlcv.from_pandas(Cols(open_time=list(column))).open_time
    assert bulk == [utc(1677, 9, 21, 0, 12, 43, 145224), utc(2262, 4, 11, 23, 47, 16, 854775)]


@pytest.mark.parametrize("dtype", ["float64", "float32", "int64", "bool", object, ">f8"])
def test_float_columns_read_as_their_elements_would(dtype):
    values = np.array([0, 1, 3, 2**53 + 1], dtype="int64").astype(dtype)
    for column in (values, pd.Series(values, index=[4, 3, 2, 1])):
        assert kc.Ohlcv.from_pandas(Cols(open=column)).open == [float(v) for v in values]


def test_float64_and_utc_datetime64_series_are_read_without_iterating(monkeypatch):
    frame = kc.Ohlcv.from_bars(EDGE_BARS).to_pandas()
    for name in FIELDS[:2]:  # pandas 2 keeps year 1 in an object column
        frame[name] = frame[name].astype("datetime64[us, UTC]")

    def refuse(self):
        raise AssertionError("iterated")

    monkeypatch.setattr(pd.Series, "__iter__", refuse)
    assert keys(kc.Ohlcv.from_pandas(frame)) == keys(kc.Ohlcv.from_bars(EDGE_BARS))


def test_a_million_bars_round_trip_exactly():
    """The bulk paths over a million bars, the whole range of times and every kind of float; their speed
    is bench/bench_pandas.py's to measure."""
    n = 1_000_000
    rng = np.random.default_rng(7)
    micros = rng.integers(-10**16, 10**17, n)  # roughly years 1653 to 5138
    stamps = micros.astype("M8[us]")
    stamps[::97] = np.datetime64("NaT", "us")
    # Built in numpy: pandas 2 would take a minute's Timedelta in nanoseconds, out of range here.
    open_time = pd.Series(stamps).dt.tz_localize("UTC")
    close_time = pd.Series(stamps + np.timedelta64(1, "m")).dt.tz_localize("UTC")
    figures = {name: rng.normal(100, 30, n) for name in FLOATS}
    figures["high"][::89] = np.nan
    figures["low"][1::89] = np.inf
    figures["close"][2::89] = -0.0
    frame = pd.DataFrame({"open_time": open_time, "close_time": close_time, **figures})

    store = kc.Ohlcv.from_pandas(frame)
    back = store.to_pandas()

    # pandas 2 builds an object column from times outside its nanosecond range.
    pd.testing.assert_frame_equal(back.astype(frame.dtypes.to_dict()), frame)
    assert len(store) == n
    for name in FLOATS:
        np.testing.assert_array_equal(np.array(getattr(store, name)).view("int64"), figures[name].view("int64"))
    epoch = utc(1970, 1, 1)
    expected = [None if t is pd.NaT else epoch + timedelta(microseconds=int(m))
                for t, m in zip(open_time, micros)]
    assert store.open_time == expected


def test_from_dict_reads_a_row_with_nat_as_absent_times():
    import pandas as pd

    bars = [kc.OhlcvBar(None, None, 1.0, 2.0, 0.5, 1.5, 3.0)]
    df = kc.Ohlcv.from_bars(bars).to_pandas()
    row = next(df.itertuples(index=False))
    bar = kc.OhlcvBar.from_dict(row)
    assert bar.open_time is None and bar.close_time is None
    assert (bar.open, bar.close, bar.volume) == (1.0, 1.5, 3.0)
    assert pd.isna(row.open_time)
