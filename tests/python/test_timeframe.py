"""Time frames: constructors, text and variant forms, parsing, durations."""
import unicodedata
from datetime import timedelta

import pytest

import kelvane_core as kc

TF = kc.Timeframe
MAX = 2**64 - 1
COUNTED = ["Years", "Months", "Weeks", "Days", "Hours", "Minutes", "Seconds", "Ticks", "Ranges"]
LETTERS = ["Y", "M", "W", "D", "h", "m", "s", "T", "R"]
PROPS = [n.lower() for n in COUNTED]


def variant(tf):
    """(variant name, count) read through the public properties only."""
    if tf.unknown:
        assert all(getattr(tf, p) is None for p in PROPS)
        return ("Unknown", None)
    found = [(name, getattr(tf, p)) for name, p in zip(COUNTED, PROPS) if getattr(tf, p) is not None]
    assert len(found) == 1
    return found[0]


@pytest.mark.parametrize("name,letter", list(zip(COUNTED, LETTERS)))
@pytest.mark.parametrize("count", [0, 1, 15, MAX])
def test_counted_constructor_texts_and_property(name, letter, count):
    tf = getattr(TF, name)(count)
    assert str(tf) == f"{count}{letter}"
    assert repr(tf) == f"{name}({count})"
    assert variant(tf) == (name, count)
    assert tf.unknown is False
    # The text form parses back to the same variant and count.
    assert variant(TF.from_str(str(tf))) == (name, count)


def test_unknown():
    tf = TF.Unknown()
    assert str(tf) == "?"
    assert repr(tf) == "Unknown"
    assert tf.unknown is True
    assert variant(tf) == ("Unknown", None)


def test_keyword_value_and_index_objects_are_counts():
    class Idx:
        def __index__(self):
            return 4

    assert repr(TF.Hours(value=4)) == "Hours(4)"
    assert repr(TF.Hours(Idx())) == "Hours(4)"


@pytest.mark.parametrize("value,exc,message", [
    (-1, OverflowError, None),
    (2**64, OverflowError, None),
    (1.0, TypeError, "argument 'value': 'float' object cannot be interpreted as an integer"),
    ("1", TypeError, "argument 'value': 'str' object cannot be interpreted as an integer"),
    (None, TypeError, "argument 'value': 'NoneType' object cannot be interpreted as an integer"),
])
def test_counted_constructor_refuses(value, exc, message):
    with pytest.raises(exc) as info:
        TF.Days(value)
    if message:
        assert str(info.value) == message
    else:
        assert not str(info.value).startswith("argument")


def test_no_constructor_and_no_subclassing():
    with pytest.raises(TypeError, match="^No constructor defined for Timeframe$"):
        TF()
    with pytest.raises(TypeError):
        type("Sub", (TF,), {})


@pytest.mark.parametrize("prop", PROPS + ["unknown", "duration"])
def test_properties_are_read_only(prop):
    tf = TF.Days(1)
    with pytest.raises(AttributeError):
        setattr(tf, prop, 2)
    with pytest.raises(AttributeError):
        delattr(tf, prop)
    assert repr(tf) == "Days(1)"


def test_no_comparison_of_its_own():
    assert TF.Days(1) != TF.Days(1)
    assert str(TF.Days(1)) == str(TF.Days(1))


@pytest.mark.parametrize("text,expected", [
    ("", ("Unknown", None)),
    ("?", ("Unknown", None)),
    ("5D", ("Days", 5)),
    ("15m", ("Minutes", 15)),
    ("1h", ("Hours", 1)),
    ("0s", ("Seconds", 0)),
    ("0m", ("Minutes", 0)),
    ("100T", ("Ticks", 100)),
    ("3R", ("Ranges", 3)),
    ("2M", ("Months", 2)),
    ("1W", ("Weeks", 1)),
    ("7Y", ("Years", 7)),
    ("D15", ("Days", 15)),
    ("1D5", ("Days", 15)),
    ("007D", ("Days", 7)),
    (f"{MAX}Y", ("Years", MAX)),
    ("D", ("Unknown", None)),
    ("5", ("Unknown", None)),
    ("5d", ("Unknown", None)),
    ("5 D", ("Unknown", None)),
    (" 5D", ("Unknown", None)),
    ("5D ", ("Unknown", None)),
    ("5DD", ("Unknown", None)),
    ("+5D", ("Unknown", None)),
    ("-5D", ("Unknown", None)),
    ("5.0D", ("Unknown", None)),
    ("5?", ("Unknown", None)),
    ("??", ("Unknown", None)),
    (f"{2**64}D", ("Unknown", None)),
    ("９D", ("Unknown", None)),      # full-width digit
    ("٥D", ("Unknown", None)),       # Arabic-Indic digit
    ("5٥D", ("Unknown", None)),
    ("½D", ("Unknown", None)),       # a numeric fraction
    ("Ⅻh", ("Unknown", None)),       # a Roman numeral (Nl)
    ("5\U0001F600", ("Unknown", None)),
    ("5\ud800", ("Unknown", None)),  # a lone surrogate
    ("5Ｄ", ("Unknown", None)),      # full-width letter
])
def test_from_str(text, expected):
    assert variant(TF.from_str(text)) == expected
    assert variant(TF.from_str(timeframe=text)) == expected


def test_a_count_in_any_numeric_character_but_an_ascii_digit_is_unknown():
    numeric = [chr(cp) for cp in range(0x80, 0x110000) if unicodedata.category(chr(cp)) in ("Nd", "Nl", "No")]
    assert len(numeric) > 1000
    for c in numeric:
        for text in (c + "D", "1" + c + "D", "D" + c):
            assert TF.from_str(text).unknown, f"U+{ord(c):04X} in {text!r}"


@pytest.mark.parametrize("bad", [5, None, b"5D", ["5D"]])
def test_from_str_refuses_non_str(bad):
    with pytest.raises(TypeError, match=r"^argument 'timeframe': "):
        TF.from_str(bad)


@pytest.mark.parametrize("tf,expected", [
    (TF.Years(1), timedelta(days=365)),
    (TF.Months(2), timedelta(days=60)),
    (TF.Weeks(3), timedelta(days=21)),
    (TF.Days(0), timedelta(0)),
    (TF.Days(3), timedelta(days=3)),
    (TF.Hours(25), timedelta(hours=25)),
    (TF.Minutes(90), timedelta(minutes=90)),
    (TF.Seconds(86401), timedelta(days=1, seconds=1)),
    (TF.Days(999999999), timedelta(days=999999999)),
    (TF.Seconds(999999999 * 86400 + 86399), timedelta(days=999999999, seconds=86399)),
])
def test_duration(tf, expected):
    d = tf.duration
    assert type(d) is timedelta
    assert d == expected


@pytest.mark.parametrize("tf", [TF.Ticks(5), TF.Ranges(1), TF.Unknown()])
def test_duration_refused_without_time_unit(tf):
    with pytest.raises(ValueError, match="^Invalid timeframe$"):
        tf.duration


@pytest.mark.parametrize("tf", [
    TF.Days(1000000000),
    TF.Seconds(999999999 * 86400 + 86400),
    TF.Years(MAX),
    TF.Seconds(MAX),
    TF.Weeks(2**63),
])
def test_duration_beyond_timedelta_overflows(tf):
    with pytest.raises(OverflowError, match=r"^days=\d+; must have magnitude <= 999999999$"):
        tf.duration


def test_duration_overflow_names_the_days_it_would_have():
    with pytest.raises(OverflowError, match=r"^days=1000000000;"):
        TF.Days(1000000000).duration
    with pytest.raises(OverflowError, match=rf"^days={MAX * 365};"):
        TF.Years(MAX).duration


class DeltaSub(timedelta):
    pass


@pytest.mark.parametrize("duration,expected", [
    (timedelta(days=400), ("Years", 1)),
    (timedelta(days=365), ("Years", 1)),
    (timedelta(days=730), ("Years", 2)),
    (timedelta(days=364, hours=23), ("Months", 12)),
    (timedelta(days=59), ("Months", 1)),
    (timedelta(days=30), ("Months", 1)),
    (timedelta(days=29), ("Weeks", 4)),
    (timedelta(days=13), ("Weeks", 1)),
    (timedelta(days=7), ("Weeks", 1)),
    (timedelta(days=6, hours=23), ("Days", 6)),
    (timedelta(days=1), ("Days", 1)),
    (timedelta(minutes=90), ("Hours", 1)),
    (timedelta(minutes=59, seconds=59), ("Minutes", 59)),
    (timedelta(seconds=59, microseconds=999999), ("Seconds", 59)),
    (timedelta(seconds=1), ("Seconds", 1)),
    (timedelta(days=999999999, seconds=86399, microseconds=999999), ("Years", (999999999 * 86400 + 86399) // 31536000)),
    (DeltaSub(hours=2), ("Hours", 2)),
])
def test_from_duration(duration, expected):
    assert variant(TF.from_duration(duration)) == expected
    assert variant(TF.from_duration(duration=duration)) == expected


def test_duration_round_trip_is_not_identity():
    assert repr(TF.from_duration(TF.Days(7).duration)) == "Weeks(1)"
    assert repr(TF.from_duration(TF.Days(30).duration)) == "Months(1)"


@pytest.mark.parametrize("duration", [
    timedelta(0),
    timedelta(microseconds=500000),
    timedelta(microseconds=999999),
    timedelta(microseconds=-1),
    timedelta(seconds=-1),
    timedelta(days=-400),
    timedelta.min,
])
def test_from_duration_below_one_second_is_invalid(duration):
    with pytest.raises(ValueError, match="^Invalid duration$"):
        TF.from_duration(duration)


@pytest.mark.parametrize("bad,type_name", [(5, "int"), (1.5, "float"), (None, "NoneType"), ("1D", "str")])
def test_from_duration_refuses_non_timedelta(bad, type_name):
    with pytest.raises(TypeError) as info:
        TF.from_duration(bad)
    assert str(info.value) == f"argument 'duration': '{type_name}' object cannot be converted to 'PyDelta'"
