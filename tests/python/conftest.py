import gc
import math
import sys
from datetime import datetime, timezone

import pytest

import kelvane_core as kc

UTC = timezone.utc


def utc(*args):
    return datetime(*args, tzinfo=UTC)


def bar_fields(bar):
    """A bar's seven fields in constructor order."""
    return (bar.open_time, bar.close_time, bar.open, bar.high, bar.low, bar.close, bar.volume)


def same_fields(a, b):
    """Field tuples equal, NaN matching NaN."""
    return len(a) == len(b) and all(
        (isinstance(x, float) and isinstance(y, float) and math.isnan(x) and math.isnan(y)) or x == y
        for x, y in zip(a, b))


@pytest.fixture
def three_bars():
    return [
        kc.OhlcvBar(utc(2024, 1, 1, 10), utc(2024, 1, 1, 11), 1.0, 2.0, 0.5, 1.5, 10.0),
        kc.OhlcvBar(utc(2024, 1, 1, 11), utc(2024, 1, 1, 12), 1.5, 2.5, 1.0, 2.0, 20.0),
        kc.OhlcvBar(utc(2024, 1, 1, 12), utc(2024, 1, 1, 13), 2.0, 3.0, 1.5, 2.5, 30.0),
    ]


@pytest.fixture
def unraisable(monkeypatch):
    """The unraisable errors reported during the test (leftovers of earlier tests collected first)."""
    gc.collect()
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)
    return reports
