"""UTC instants at the Python boundary: which datetimes are taken, what comes back."""
from datetime import date, datetime, timedelta, timezone, tzinfo

import pytest

import kelvane_core as kc

UTC = timezone.utc


def through_bar(value):
    """An instant in through the constructor and out through the getter."""
    return kc.OhlcvBar(open_time=value).open_time


def through_setter(value):
    bar = kc.OhlcvBar()
    bar.close_time = value
    return bar.close_time


class FixedZone(tzinfo):
    def __init__(self, offset, name):
        self._offset, self._name = offset, name

    def utcoffset(self, dt):
        return self._offset

    def tzname(self, dt):
        return self._name

    def dst(self, dt):
        return timedelta(0)


class RaisingZone(tzinfo):
    # A zone that cannot tell its offset is another zone; its other errors propagate
    # (test_error_propagation.py).
    def utcoffset(self, dt):
        raise NotImplementedError("no offset")

    def tzname(self, dt):
        return "UTC"


def zoneinfo_zone(key):
    zoneinfo = pytest.importorskip("zoneinfo")
    try:
        return zoneinfo.ZoneInfo(key)
    except zoneinfo.ZoneInfoNotFoundError:
        pytest.skip(f"no time zone data for {key}")


def dateutil_zone(name):
    tz = pytest.importorskip("dateutil.tz")
    return getattr(tz, name)()


def pytz_utc():
    return pytest.importorskip("pytz").utc


# Each entry is a callable so that a missing library skips only its own case.
UTC_ZONES = {
    "timezone.utc": lambda: UTC,
    "zero fixed offset": lambda: timezone(timedelta(0)),
    "zero fixed offset named Z": lambda: timezone(timedelta(0), "Z"),
    "zoneinfo UTC": lambda: zoneinfo_zone("UTC"),
    "zoneinfo Etc/UTC": lambda: zoneinfo_zone("Etc/UTC"),
    "dateutil tzutc": lambda: dateutil_zone("tzutc"),
    "dateutil gettz UTC": lambda: pytest.importorskip("dateutil.tz").gettz("UTC"),
    "pytz utc": pytz_utc,
    "own tzinfo: zero offset named UTC": lambda: FixedZone(timedelta(0), "UTC"),
}

OTHER_ZONES = {
    "UTC+01:00": lambda: timezone(timedelta(hours=1)),
    "UTC-00:00:01": lambda: timezone(-timedelta(seconds=1)),
    "zoneinfo Europe/London in winter (GMT, zero offset)": lambda: zoneinfo_zone("Europe/London"),
    "zoneinfo GMT": lambda: zoneinfo_zone("GMT"),
    "zoneinfo Asia/Tokyo": lambda: zoneinfo_zone("Asia/Tokyo"),
    "dateutil tzoffset named UTC, one hour": lambda: pytest.importorskip("dateutil.tz").tzoffset("UTC", 3600),
    "own tzinfo: zero offset named GMT": lambda: FixedZone(timedelta(0), "GMT"),
    "own tzinfo: one hour named UTC": lambda: FixedZone(timedelta(hours=1), "UTC"),
    "own tzinfo: no offset named UTC": lambda: FixedZone(None, "UTC"),
    "own tzinfo: offset not implemented": RaisingZone,
    "abstract tzinfo": tzinfo,
}


@pytest.mark.parametrize("convert", [through_bar, through_setter])
@pytest.mark.parametrize("zone", list(UTC_ZONES.values()), ids=list(UTC_ZONES))
def test_utc_zones_are_taken(zone, convert):
    value = datetime(2024, 1, 2, 3, 4, 5, 678901, tzinfo=zone())
    back = convert(value)
    assert type(back) is datetime
    assert back.tzinfo is UTC
    assert back == datetime(2024, 1, 2, 3, 4, 5, 678901, tzinfo=UTC)


@pytest.mark.parametrize("zone", list(OTHER_ZONES.values()), ids=list(OTHER_ZONES))
def test_other_zones_are_refused_with_an_unprefixed_value_error(zone):
    value = datetime(2024, 1, 2, 3, 4, 5, tzinfo=zone())
    with pytest.raises(ValueError) as info:
        kc.OhlcvBar(open_time=value)
    assert str(info.value) == "expected datetime.timezone.utc"
    bar = kc.OhlcvBar(close_time=datetime(2020, 1, 1, tzinfo=UTC))
    with pytest.raises(ValueError, match="^expected datetime.timezone.utc$"):
        bar.close_time = value
    assert bar.close_time == datetime(2020, 1, 1, tzinfo=UTC)


def test_naive_datetime_is_a_prefixed_type_error():
    with pytest.raises(TypeError) as info:
        kc.OhlcvBar(open_time=datetime(2024, 1, 1))
    assert str(info.value) == "argument 'open_time': expected a datetime with non-None tzinfo"
    bar = kc.OhlcvBar()
    with pytest.raises(TypeError, match="^argument 'close_time': expected a datetime with non-None tzinfo$"):
        bar.close_time = datetime(2024, 1, 1)


@pytest.mark.parametrize("bad,type_name", [
    (date(2024, 1, 1), "date"),
    ("2024-01-01T00:00:00Z", "str"),
    (1704067200, "int"),
    (1704067200.0, "float"),
    (timedelta(1), "timedelta"),
])
def test_non_datetime_is_refused(bad, type_name):
    with pytest.raises(TypeError) as info:
        kc.OhlcvBar(open_time=bad)
    assert str(info.value) == f"argument 'open_time': '{type_name}' object cannot be converted to 'PyDateTime'"


@pytest.mark.parametrize("value", [
    datetime(1, 1, 1, tzinfo=UTC),
    datetime(9999, 12, 31, 23, 59, 59, 999999, tzinfo=UTC),
    datetime(1969, 12, 31, 23, 59, 59, 999500, tzinfo=UTC),
    datetime(1970, 1, 1, tzinfo=UTC),
    datetime(2000, 2, 29, 12, tzinfo=UTC),
    datetime(1900, 3, 1, tzinfo=UTC),
    datetime(2024, 1, 1, 0, 0, 0, 1, tzinfo=UTC),
    datetime(2024, 12, 31, 23, 59, 59, 123456, tzinfo=UTC),
])
def test_round_trip_keeps_every_microsecond(value):
    back = through_bar(value)
    assert back == value
    assert (back.year, back.month, back.day, back.hour, back.minute, back.second, back.microsecond) == (
        value.year, value.month, value.day, value.hour, value.minute, value.second, value.microsecond)


def test_pandas_timestamp_is_a_datetime_subclass():
    pd = pytest.importorskip("pandas")
    ts = pd.Timestamp("2024-03-04 05:06:07.123456", tz="UTC")
    back = through_bar(ts)
    assert type(back) is datetime
    assert back == datetime(2024, 3, 4, 5, 6, 7, 123456, tzinfo=UTC)
    with pytest.raises(TypeError, match="non-None tzinfo"):
        through_bar(pd.Timestamp("2024-03-04"))


class PlainSub(datetime):
    pass


class LyingFields(datetime):
    """Fields that claim an impossible date."""

    @property
    def year(self):
        return 99999

    @property
    def month(self):
        return 13

    @property
    def day(self):
        return 32

    @property
    def microsecond(self):
        return -1


class FarSubtraction(datetime):
    def __sub__(self, other):
        return timedelta(days=10**8)


class NotADelta(datetime):
    def __sub__(self, other):
        return 5


class LyingDelta(timedelta):
    @property
    def seconds(self):
        return 999999


class LyingDeltaSubtraction(datetime):
    def __sub__(self, other):
        return LyingDelta(1)


def test_datetime_subclass_is_taken():
    back = through_bar(PlainSub(2024, 5, 6, 7, 8, 9, 10, tzinfo=UTC))
    assert type(back) is datetime
    assert back == datetime(2024, 5, 6, 7, 8, 9, 10, tzinfo=UTC)


def test_subclass_fields_never_make_an_invalid_date():
    # The instant is the value the object holds, not what its properties claim.
    back = through_bar(LyingFields(2024, 2, 29, 1, 2, 3, 4, tzinfo=UTC))
    assert back == datetime(2024, 2, 29, 1, 2, 3, 4, tzinfo=UTC)
    assert str(kc.OhlcvBar(open_time=LyingFields(2024, 2, 29, tzinfo=UTC))).startswith(
        "OhlcvBar { open_time: Some(2024-02-29T00:00:00Z)")


@pytest.mark.parametrize("cls,exc", [
    (FarSubtraction, ValueError),
    (NotADelta, TypeError),
    (LyingDeltaSubtraction, ValueError),
])
def test_subclass_arithmetic_out_of_range_is_refused(cls, exc):
    with pytest.raises(exc):
        kc.OhlcvBar(open_time=cls(2024, 1, 1, tzinfo=UTC))
    bar = kc.OhlcvBar(open_time=datetime(2020, 1, 1, tzinfo=UTC))
    with pytest.raises(exc):
        bar.open_time = cls(2024, 1, 1, tzinfo=UTC)
    assert bar.open_time == datetime(2020, 1, 1, tzinfo=UTC)


@pytest.mark.parametrize("make", [kc.CtxSkip.open_time_eq, kc.CtxSkip.open_time_geq])
def test_skip_targets_take_instants_by_the_same_rule(make):
    assert isinstance(make(datetime(2024, 1, 1, tzinfo=UTC)), kc.CtxSkip)
    assert isinstance(make(open_time=datetime(2024, 1, 1, tzinfo=FixedZone(timedelta(0), "UTC"))), kc.CtxSkip)
    with pytest.raises(TypeError, match="^argument 'open_time': expected a datetime with non-None tzinfo$"):
        make(datetime(2024, 1, 1))
    with pytest.raises(ValueError, match="^expected datetime.timezone.utc$"):
        make(datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=-5))))
    with pytest.raises(TypeError, match="^argument 'open_time': 'int' object cannot be converted to 'PyDateTime'$"):
        make(0)
