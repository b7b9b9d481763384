import pytest

import kelvane_core as kc
from conftest import utc

NAN = float("nan")
H8, H9, H10 = utc(2024, 1, 1, 8), utc(2024, 1, 1, 9), utc(2024, 1, 1, 10)


def bar(open_time, close_time, open=1.0, high=2.0, low=0.5, close=1.5, volume=10.0):
    return kc.OhlcvBar(open_time, close_time, open, high, low, close, volume)


def check(*bars):
    return kc.Ohlcv.from_bars(list(bars)).sanity_check()


def test_result_types(three_bars):
    ok, messages = kc.Ohlcv.from_bars(three_bars).sanity_check()
    assert ok is True and messages == []
    result = kc.Ohlcv().sanity_check()
    assert type(result) is tuple and result[0] is False
    assert all(type(m) is str for m in result[1])


def test_takes_no_arguments():
    with pytest.raises(TypeError):
        kc.Ohlcv().sanity_check(1)


@pytest.mark.parametrize(
    "bars, messages",
    [
        ([], ["ohlcv is empty", "ohlcv volume is all NaN"]),
        ([bar(H8, H9)], []),
        # No other checks: high below low, negative figures and zero volume pass.
        ([bar(H8, H9, -1.0, -5.0, 3.0, -2.0, 0.0)], []),
        ([bar(H8, H9, volume=NAN), bar(H9, H10, volume=NAN)], ["ohlcv volume is all NaN"]),
        ([bar(H8, H9, volume=NAN), bar(H9, H10), bar(H10, utc(2024, 1, 1, 11), volume=NAN)],
         ["bar[0 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T09:00:00Z)]: volume is NaN",
          "bar[2 | Some(2024-01-01T10:00:00Z) | Some(2024-01-01T11:00:00Z)]: volume is NaN"]),
        ([bar(H8, H8)], ["bar[0 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T08:00:00Z)]: close_time <= open_time"]),
        ([bar(None, None)], ["bar[0 | None | None]: close_time <= open_time"]),
        ([bar(None, H9)], []),
        ([bar(H8, H9), bar(None, None)],
         ["bar[1 | None | None]: close_time <= open_time, open_time < prev_bar.close_time, "
          "close_time <= prev_bar.close_time, open_time <= prev_bar.open_time"]),
        ([bar(H8, H9), bar(H9, H10)], []),
        ([bar(H8, H8), bar(H8, H9)],
         ["bar[0 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T08:00:00Z)]: close_time <= open_time",
          "bar[1 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T09:00:00Z)]: open_time <= prev_bar.open_time"]),
        ([bar(H8, H9), bar(H8, H10)],
         ["bar[1 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T10:00:00Z)]: "
          "open_time < prev_bar.close_time, open_time <= prev_bar.open_time"]),
        ([bar(H8, H9), bar(H9, None, high=NAN)],
         ["bar[1 | Some(2024-01-01T09:00:00Z) | None]: close_time <= open_time, "
          "close_time <= prev_bar.close_time, high is NaN"]),
        ([bar(H8, H9, open=NAN, close=NAN)],
         ["bar[0 | Some(2024-01-01T08:00:00Z) | Some(2024-01-01T09:00:00Z)]: open is NaN, close is NaN"]),
        ([bar(H8, H9), bar(H9, H10, NAN, NAN, NAN, NAN, NAN)],
         ["bar[1 | Some(2024-01-01T09:00:00Z) | Some(2024-01-01T10:00:00Z)]: "
          "open is NaN, high is NaN, low is NaN, close is NaN, volume is NaN"]),
        ([bar(utc(2024, 1, 1, 9, 0, 0, 500000), utc(2024, 1, 1, 9, 0, 0, 500000)),
          bar(utc(2024, 1, 1, 9, 0, 1, 250), utc(2024, 1, 1, 9, 0, 2))],
         ["bar[0 | Some(2024-01-01T09:00:00.500Z) | Some(2024-01-01T09:00:00.500Z)]: close_time <= open_time"]),
        ([bar(utc(1969, 12, 31, 23), utc(1969, 12, 31, 22))],
         ["bar[0 | Some(1969-12-31T23:00:00Z) | Some(1969-12-31T22:00:00Z)]: close_time <= open_time"]),
    ],
    ids=["empty", "one-good-bar", "no-other-checks", "volume-all-nan", "some-volume-nan", "close-equals-open",
         "no-times-first", "only-open-missing", "no-times-after-good", "touching-bars", "equal-opens-after-close",
         "equal-opens-before-close", "example", "open-and-close-nan", "all-figures-nan", "fraction-digits",
         "before-1970"],
)
def test_messages(bars, messages):
    assert check(*bars) == (not messages, messages)


def test_index_is_the_storage_position():
    bars = [bar(utc(2024, 1, 1, h), utc(2024, 1, 1, h, 30)) for h in range(12)]
    bars[10].low = NAN
    assert check(*bars) == (False, ["bar[10 | Some(2024-01-01T10:00:00Z) | Some(2024-01-01T10:30:00Z)]: low is NaN"])


def test_changes_nothing(three_bars):
    src = kc.Ohlcv.from_bars(three_bars[::-1])
    before = [b.to_dict() for b in src]
    assert src.sanity_check()[0] is False
    assert [b.to_dict() for b in src] == before


def test_sees_changes_made_through_another_handle(three_bars):
    src = kc.Ohlcv.from_bars(three_bars)
    src.ref().push(bar(None, None))
    ok, messages = src.sanity_check()
    assert ok is False and messages[0].startswith("bar[3 | None | None]: close_time <= open_time")
