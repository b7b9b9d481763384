from datetime import timedelta

import pytest

import kelvane_core as kc
from conftest import bar_fields, same_fields, utc

TF = kc.Timeframe


def bar(open_time, minutes=60, open=1.0, high=2.0, low=0.5, close=1.5, volume=1.0):
    close_time = None if open_time is None or minutes is None else open_time + timedelta(minutes=minutes)
    return kc.OhlcvBar(open_time, close_time, open, high, low, close, volume)


def series(*open_times, minutes=60):
    return kc.Ohlcv.from_bars([bar(t, minutes) for t in open_times])


# ---------------------------------------------------------------- the method


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((None, True), {}, "argument 'timeframe': 'NoneType' object cannot be converted to 'Timeframe'"),
        (("1h", True), {}, "argument 'timeframe': 'str' object cannot be converted to 'Timeframe'"),
        ((TF.Hours(1), 1), {}, "argument 'align_utc'"),
        ((TF.Hours(1), None), {}, "argument 'align_utc'"),
        # The time frame is converted first.
        ((None, 1), {}, "argument 'timeframe'"),
        ((TF.Hours(1),), {}, "align_utc"),
        ((), {"align_utc": True}, "timeframe"),
    ],
)
def test_argument_errors(three_bars, args, kwargs, message):
    with pytest.raises(TypeError, match=message.replace("(", r"\(").replace(")", r"\)")):
        kc.Ohlcv.from_bars(three_bars).resample(*args, **kwargs)


def test_keywords_are_accepted(three_bars):
    out = kc.Ohlcv.from_bars(three_bars).resample(align_utc=False, timeframe=TF.Ticks(2))
    assert len(out) == 2


def test_result_is_a_new_store_with_the_requested_timeframe(three_bars):
    src = kc.Ohlcv.from_bars(three_bars)
    src.timeframe = TF.Minutes(1)
    out = src.resample(TF.Days(7), True)
    assert str(out.timeframe) == "7D"
    assert str(src.timeframe) == "1m"
    assert len(src) == 3
    out.push(three_bars[0])
    out[0].close = 99.0
    assert len(src) == 3
    assert [bar_fields(b) for b in src] == [bar_fields(b) for b in three_bars]


@pytest.mark.parametrize("align_utc", [True, False])
@pytest.mark.parametrize(
    "tf",
    [TF.Years(1), TF.Months(2), TF.Weeks(1), TF.Days(0), TF.Hours(3), TF.Minutes(15), TF.Seconds(0), TF.Ticks(0),
     TF.Ranges(5), TF.Days(2**64 - 1), TF.Unknown()],
    ids=str,
)
def test_empty_store_gives_empty_store(tf, align_utc):
    if tf.unknown and not align_utc:
        with pytest.raises(ValueError, match="^Unknown timeframe$"):
            kc.Ohlcv().resample(tf, align_utc)
        return
    if tf.days == 2**64 - 1 and not align_utc:
        with pytest.raises(OverflowError):
            kc.Ohlcv().resample(tf, align_utc)
        return
    out = kc.Ohlcv().resample(tf, align_utc)
    assert len(out) == 0
    assert str(out.timeframe) == str(tf)


def test_failure_leaves_the_source_unchanged(three_bars):
    src = kc.Ohlcv.from_bars(three_bars + [kc.OhlcvBar()])
    with pytest.raises(ValueError, match="^Bar must have an open time$"):
        src.resample(TF.Hours(1), False)
    assert len(src) == 4


# ---------------------------------------------------------------- by count


@pytest.mark.parametrize("tf", [TF.Ticks(0), TF.Ticks(1), TF.Ranges(0), TF.Ranges(1)], ids=repr)
def test_counts_of_zero_and_one_copy_the_bars(three_bars, tf):
    out = kc.Ohlcv.from_bars(three_bars).resample(tf, False)
    assert [bar_fields(b) for b in out] == [bar_fields(b) for b in three_bars]
    assert str(out.timeframe) == str(tf)


@pytest.mark.parametrize("align_utc", [False, True])
def test_count_groups_with_a_short_last_run(align_utc):
    src = kc.Ohlcv.from_bars([bar(utc(2024, 1, 1, h), open=float(h), high=h + 1.0, low=h - 1.0) for h in range(5)])
    out = src.resample(TF.Ticks(2), align_utc)
    assert len(out) == 3
    first = out[0]
    assert (first.open_time, first.close_time) == (utc(2024, 1, 1, 0), utc(2024, 1, 1, 2))
    assert (first.open, first.high, first.low, first.volume) == (0.0, 2.0, -1.0, 2.0)
    assert same_fields(bar_fields(out[2]), bar_fields(src[4]))
    assert len(src.resample(TF.Ranges(3), True)) == 2


def test_count_accepts_bars_without_times():
    out = kc.Ohlcv.from_bars([kc.OhlcvBar(volume=1.0), kc.OhlcvBar(volume=2.0)]).resample(TF.Ticks(2), False)
    assert len(out) == 1
    assert out[0].open_time is None and out[0].volume == 3.0


# ---------------------------------------------------------------- by duration


@pytest.mark.parametrize(
    "tf, opens, starts",
    [
        (TF.Hours(1), [utc(2024, 1, 1, 10), utc(2024, 1, 1, 10, 30), utc(2024, 1, 1, 11), utc(2024, 1, 1, 11, 59)],
         [utc(2024, 1, 1, 10), utc(2024, 1, 1, 11)]),
        (TF.Hours(1), [utc(2024, 1, 1, 10, 20), utc(2024, 1, 1, 11, 10), utc(2024, 1, 1, 11, 25)],
         [utc(2024, 1, 1, 10, 20), utc(2024, 1, 1, 11, 25)]),
        (TF.Seconds(0), [utc(2024, 1, 1, 10), utc(2024, 1, 1, 11), utc(2024, 1, 1, 12)],
         [utc(2024, 1, 1, 10), utc(2024, 1, 1, 11), utc(2024, 1, 1, 12)]),
        # Unsorted: an earlier bar joins the open group and moves its open time back.
        (TF.Seconds(0), [utc(2024, 1, 1, 10), utc(2024, 1, 1, 9), utc(2024, 1, 1, 11)],
         [utc(2024, 1, 1, 9), utc(2024, 1, 1, 11)]),
        # A month is 30 days and a year 365, whatever the calendar says.
        (TF.Months(1), [utc(2024, 2, 1), utc(2024, 3, 1, 23), utc(2024, 3, 2)], [utc(2024, 2, 1), utc(2024, 3, 2)]),
        (TF.Years(1), [utc(2024, 1, 1), utc(2024, 12, 30, 23), utc(2024, 12, 31)], [utc(2024, 1, 1), utc(2024, 12, 31)]),
        (TF.Weeks(1), [utc(1969, 12, 28), utc(1970, 1, 3, 23), utc(1970, 1, 4)], [utc(1969, 12, 28), utc(1970, 1, 4)]),
    ],
    ids=["clock-hour", "from-first-bar", "zero", "zero-unsorted", "month-30-days", "year-365-days", "pre-1970"],
)
def test_windows_start_at_each_groups_first_bar(tf, opens, starts):
    assert series(*opens, minutes=1).resample(tf, False).open_time == starts


def test_duration_keeps_the_merged_close_time():
    src = kc.Ohlcv.from_bars([bar(utc(2024, 1, 1, 10), 5), bar(utc(2024, 1, 1, 10, 10), 90)])
    assert src.resample(TF.Hours(1), False).close_time == [utc(2024, 1, 1, 11, 40)]


@pytest.mark.parametrize(
    "tf, opens, error, message",
    [
        (TF.Unknown(), [utc(2024, 1, 1)], ValueError, "^Unknown timeframe$"),
        (TF.Hours(1), [None], ValueError, "^Bar must have an open time$"),
        (TF.Hours(1), [utc(2024, 1, 1), None], ValueError, "^Bar must have an open time$"),
        (TF.Seconds(9223372036854776), [], OverflowError, r"Duration of Seconds\(9223372036854776\) is out of range"),
        (TF.Years(2**64 - 1), [], OverflowError, "out of range"),
        (TF.Years(1), [utc(9999, 6, 1), utc(9999, 6, 2)], OverflowError, "^Resampled time is out of range$"),
    ],
    ids=["unknown", "first-bar-timeless", "later-bar-timeless", "too-long", "whole-count", "beyond-calendar"],
)
def test_duration_failures(tf, opens, error, message):
    with pytest.raises(error, match=message):
        series(*opens).resample(tf, False)


def test_largest_duration_with_a_single_bar():
    assert len(series(utc(2024, 1, 1)).resample(TF.Seconds(9223372036854775), False)) == 1


# ---------------------------------------------------------------- aligned


def test_aligned_days():
    src = kc.Ohlcv.from_bars([
        kc.OhlcvBar(utc(2024, 3, 1, 9), utc(2024, 3, 1, 10), 1.0, 5.0, 0.5, 2.0, 10.0),
        kc.OhlcvBar(utc(2024, 3, 1, 15), utc(2024, 3, 1, 16), 2.0, 6.0, 1.0, 3.0, 20.0),
        kc.OhlcvBar(utc(2024, 3, 2, 9), utc(2024, 3, 2, 10), 3.0, 4.0, 2.0, 3.5, 5.0),
    ])
    out = src.resample(TF.Days(1), True)
    assert out.open_time == [utc(2024, 3, 1), utc(2024, 3, 2)]
    assert out.close_time == [utc(2024, 3, 2), utc(2024, 3, 3)]
    assert (out[0].open, out[0].high, out[0].low, out[0].close, out[0].volume) == (1.0, 6.0, 0.5, 3.0, 30.0)


@pytest.mark.parametrize(
    "tf, opens, starts",
    [
        # Weeks start on Monday; two-week buckets on even weeks after 1970-01-05.
        (TF.Weeks(1), [utc(2024, 3, 10, 12), utc(2024, 3, 11, 12)], [utc(2024, 3, 4), utc(2024, 3, 11)]),
        (TF.Weeks(2), [utc(2024, 3, 10), utc(2024, 3, 11), utc(2024, 3, 18)], [utc(2024, 3, 4), utc(2024, 3, 18)]),
        (TF.Weeks(1), [utc(2024, 12, 31), utc(2025, 1, 5, 23)], [utc(2024, 12, 30)]),
        (TF.Months(3), [utc(2024, 1, 15), utc(2024, 2, 29), utc(2024, 3, 31, 22), utc(2024, 4, 1), utc(2024, 6, 30)],
         [utc(2024, 1, 1), utc(2024, 4, 1)]),
        (TF.Months(1), [utc(2024, 1, 31, 23), utc(2024, 2, 1), utc(2024, 2, 29, 23)], [utc(2024, 1, 1), utc(2024, 2, 1)]),
        (TF.Years(2), [utc(2024, 2, 29), utc(2025, 12, 31), utc(2026, 1, 1)], [utc(2024, 1, 1), utc(2026, 1, 1)]),
        (TF.Days(1), [utc(2024, 2, 28, 23), utc(2024, 2, 29), utc(2024, 3, 1)],
         [utc(2024, 2, 28), utc(2024, 2, 29), utc(2024, 3, 1)]),
        (TF.Minutes(15), [utc(2024, 3, 1, 10, 44, 59, 500000), utc(2024, 3, 1, 10, 45)],
         [utc(2024, 3, 1, 10, 30), utc(2024, 3, 1, 10, 45)]),
        (TF.Hours(7), [utc(2024, 3, 1, 6, 59), utc(2024, 3, 1, 7), utc(2024, 3, 1, 14, 30), utc(2024, 3, 1, 23)],
         [utc(2024, 3, 1, 0), utc(2024, 3, 1, 7), utc(2024, 3, 1, 14), utc(2024, 3, 1, 21)]),
        (TF.Seconds(10), [utc(2024, 3, 1, 10, 0, 59, 999000)], [utc(2024, 3, 1, 10, 0, 50)]),
        # Counts reach past 32 bits: 2^32 + 7 minutes is one bucket per hour, not seven minutes.
        (TF.Minutes(2**32 + 7), [utc(2024, 3, 1, 4, 1), utc(2024, 3, 1, 4, 59)], [utc(2024, 3, 1, 4)]),
        (TF.Weeks(2**32), [utc(2024, 3, 1)], [utc(1970, 1, 5)]),
        # Recurring buckets in unsorted input stay apart.
        (TF.Days(1), [utc(2024, 3, 1, 9), utc(2024, 3, 2, 9), utc(2024, 3, 1, 15)],
         [utc(2024, 3, 1), utc(2024, 3, 2), utc(2024, 3, 1)]),
        (TF.Unknown(), [utc(2024, 3, 1, 9), utc(2024, 3, 1, 9), utc(2024, 3, 1, 10), utc(2024, 3, 1, 9)],
         [utc(2024, 3, 1, 9), utc(2024, 3, 1, 10), utc(2024, 3, 1, 9)]),
    ],
    ids=["week-sunday-monday", "two-weeks", "week-across-new-year", "quarters", "month-ends", "two-years",
         "leap-day", "quarter-minutes", "seven-hours", "ten-seconds", "minutes-past-32-bits", "weeks-past-32-bits",
         "unsorted", "unknown"],
)
def test_aligned_bucket_starts(tf, opens, starts):
    assert series(*opens, minutes=1).resample(tf, True).open_time == starts


# Before 1970 a bucket still starts at or before its bars.
@pytest.mark.parametrize(
    "tf, opens, starts",
    [
        (TF.Days(2), [utc(1969, 12, 30, 6), utc(1969, 12, 31, 6), utc(1970, 1, 1, 6)],
         [utc(1969, 12, 30), utc(1970, 1, 1)]),
        (TF.Weeks(2), [utc(1969, 12, 22), utc(1970, 1, 1), utc(1970, 1, 4), utc(1970, 1, 5)],
         [utc(1969, 12, 22), utc(1970, 1, 5)]),
        (TF.Weeks(1), [utc(1970, 1, 1)], [utc(1969, 12, 29)]),
        (TF.Months(2), [utc(1969, 11, 3), utc(1969, 12, 15), utc(1970, 1, 1)], [utc(1969, 11, 1), utc(1970, 1, 1)]),
        (TF.Years(2), [utc(1968, 3, 1), utc(1969, 6, 1), utc(1970, 1, 1)], [utc(1968, 1, 1), utc(1970, 1, 1)]),
        (TF.Years(3), [utc(1966, 12, 31)], [utc(1964, 1, 1)]),
        (TF.Hours(5), [utc(1969, 7, 20, 20, 17)], [utc(1969, 7, 20, 20)]),
    ],
    ids=["days", "weeks-two", "weeks-one", "months", "years", "years-three", "hours"],
)
def test_aligned_before_1970(tf, opens, starts):
    assert series(*opens, minutes=1).resample(tf, True).open_time == starts


@pytest.mark.parametrize(
    "tf, open_time, close_time",
    [
        (TF.Days(1), utc(2024, 2, 29, 9), utc(2024, 3, 1)),
        (TF.Days(3), utc(2024, 3, 1), utc(2024, 3, 3)),
        (TF.Hours(7), utc(2024, 3, 1, 22), utc(2024, 3, 2, 4)),
        (TF.Hours(5), utc(2024, 3, 1, 23), utc(2024, 3, 2, 1)),
        # Other units keep the merged close time.
        (TF.Minutes(5), utc(2024, 3, 1, 10, 1), utc(2024, 3, 1, 11, 1)),
        (TF.Months(1), utc(2024, 3, 1, 10), utc(2024, 3, 1, 11)),
    ],
    ids=["days-1", "days-3", "hours-7", "hours-5", "minutes", "months"],
)
def test_aligned_close_times(tf, open_time, close_time):
    assert series(open_time).resample(tf, True).close_time == [close_time]


def test_aligned_open_comes_from_the_first_bar_in_storage_order():
    src = kc.Ohlcv.from_bars([bar(utc(2024, 3, 1, 15), open=2.0), bar(utc(2024, 3, 1, 9), open=1.0)])
    out = src.resample(TF.Days(1), True)
    assert len(out) == 1
    assert (out[0].open_time, out[0].open) == (utc(2024, 3, 1), 2.0)


@pytest.mark.parametrize(
    "tf, opens, error, message",
    [
        (TF.Days(1), [utc(2024, 1, 1), None], ValueError, "^Bar must have an open time$"),
        (TF.Unknown(), [None], ValueError, "^Bar must have an open time$"),
        (TF.Minutes(0), [utc(2024, 1, 1)], ValueError,
         r"^Cannot align bars to Minutes\(0\): the count must be at least 1$"),
        (TF.Years(0), [utc(2024, 1, 1)], ValueError, r"Years\(0\)"),
        (TF.Days(1), [utc(9999, 12, 31, 12)], OverflowError, "^Resampled time is out of range$"),
        (TF.Hours(5), [utc(9999, 12, 31, 22)], OverflowError, "^Resampled time is out of range$"),
        (TF.Days(106751991167301), [utc(2024, 1, 1)], OverflowError, r"Duration of Days\(106751991167301\)"),
        (TF.Days(3), [utc(1, 1, 1)], OverflowError, "^Resampled time is out of range$"),
        (TF.Days(2**32), [utc(1969, 12, 31)], OverflowError, "^Resampled time is out of range$"),
        (TF.Hours(2**32 + 5), [utc(2024, 3, 1)], OverflowError, "^Resampled time is out of range$"),
    ],
    ids=["timeless", "unknown-timeless", "count-zero", "years-zero", "days-close", "hours-close", "span-too-long",
         "start-before-year-1", "huge-count-before-1970", "hours-close-past-32-bits"],
)
def test_aligned_failures(tf, opens, error, message):
    with pytest.raises(error, match=message):
        series(*opens).resample(tf, True)
