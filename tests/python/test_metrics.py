"""The metric functions of kelvane_core: formulas, guards and argument kinds."""
import inspect
import math

import numpy as np
import pytest

import kelvane_core as kc

NAN, INF = math.nan, math.inf

NAMES = [
    "expectancy", "expectancy_score", "pnl", "profit_factor", "long_net_profit_ratio", "win_rate", "avg_trade",
    "avg_winning_trade", "avg_losing_trade", "avg_win_loss_ratio", "sharpe_ratio", "sortino_ratio", "omega_ratio",
    "net_profit_pct", "gross_profit_pct", "gross_loss_pct", "long_net_profit_pct", "short_net_profit_pct",
    "accuracy", "precision", "recall", "f1",
]


def same(got, want):
    if isinstance(want, float) and math.isnan(want):
        return isinstance(got, float) and math.isnan(got)
    return type(got) is float and got == want


@pytest.mark.parametrize("name, args, want", [
    ("expectancy", ([],), NAN),
    ("expectancy", ([10.0, -5.0],), 0.5),
    ("expectancy", ([10.0, 20.0, -5.0],), 1.5),  # the smallest win is dropped
    ("expectancy", ([10.0, -5.0, 30.0, -15.0, 20.0],), 0.75),
    ("expectancy", ([5.0, 5.0, -5.0],), 0.0),
    ("expectancy", ([1.0, 2.0],), NAN),
    ("expectancy", ([10.0, 0.0],), INF),
    ("expectancy", ([5.0, -5.0, NAN],), NAN),
    ("expectancy", ((10.0, -5.0),), 0.5),
    # The kept wins are added largest first, so each 1.0 is lost against 1e16:
    # (1e16 / 4) * (4 / 5) + (1 / 5) * -1, where smallest first would give 1e16 + 4.
    ("expectancy", ([1.0, 1.0, 1.0, 1.0, 1e16, -1.0],), (1e16 / 4) * (4 / 5) + (1 / 5) * -1.0),
    ("expectancy_score", (0.5, 12.0), 6.0),
    ("pnl", (-2.0, 100.0, 90.0), 20.0),
    ("pnl", (3.0, 100.0, 110.0), 30.0),
    ("profit_factor", (150.0, 50.0), 3.0),
    ("profit_factor", (150.0, 0.0), NAN),
    ("profit_factor", (150.0, -0.0), NAN),
    ("profit_factor", (150.0, NAN), NAN),
    ("long_net_profit_ratio", (100.0, -50.0), 2.0),
    ("long_net_profit_ratio", (100.0, 0.0), NAN),
    ("win_rate", (3, 4), 0.75),
    ("win_rate", (0, 0), NAN),
    ("win_rate", (2, 0), NAN),
    ("avg_trade", (100.0, 2), 50.0),
    ("avg_trade", (100.0, 0), NAN),
    ("avg_winning_trade", (150.0, 3), 50.0),
    ("avg_winning_trade", (150.0, 0), NAN),
    ("avg_losing_trade", (50.0, 2), 25.0),
    ("avg_losing_trade", (0.0, 0), NAN),
    ("avg_win_loss_ratio", (150.0, 50.0), 3.0),
    ("avg_win_loss_ratio", (150.0, -0.0), NAN),
    ("sharpe_ratio", (0.01, 0.02, 0.0), 0.5),
    ("sharpe_ratio", (0.01, 0.0, 0.0), NAN),
    ("sharpe_ratio", (0.01, -0.0, 0.0), NAN),
    ("sharpe_ratio", (0.03, 0.02, 0.01), (0.03 - 0.01) / 0.02),
    ("sortino_ratio", (0.02, 0.04, 0.0), 0.5),
    ("sortino_ratio", (0.02, 0.0, 0.0), NAN),
    ("omega_ratio", (0.5, 0.25, 0.25), 1.0),
    ("omega_ratio", (0.5, 0.0, 0.0), NAN),
    ("net_profit_pct", (50.0, 1000.0), 0.05),
    ("net_profit_pct", (50.0, 0.0), INF),
    ("net_profit_pct", (0.0, 0.0), NAN),
    ("gross_profit_pct", (150.0, 1000.0), 0.15),
    ("gross_loss_pct", (50.0, -0.0), -INF),
    ("long_net_profit_pct", (-25.0, 1000.0), -0.025),
    ("short_net_profit_pct", (250.0, 1000.0), 0.25),
    ("accuracy", (3.0, 1.0, 2.0, 4.0), 0.7),
    ("accuracy", (1e16, 1.0, 1.0, 1.0), 1.0),  # the denominator is summed left to right
    ("accuracy", (0.0, 0.0, 0.0, 0.0), NAN),
    ("precision", (3.0, 1.0), 0.75),
    ("precision", (0.0, 0.0), NAN),
    ("precision", (1.0, -1.0), INF),
    ("recall", (1.0, 3.0), 0.25),
    ("f1", (0.5, 0.5), 0.5),
    ("f1", (0.0, 0.0), NAN),
    ("f1", (0.5, -0.5), NAN),
    ("f1", (0.75, 0.25), 2 * 0.75 * 0.25 / 1.0),
])
def test_values(name, args, want):
    assert same(getattr(kc, name)(*args), want)


@pytest.mark.parametrize("name", NAMES)
def test_doc_and_module(name):
    fn = getattr(kc, name)
    assert fn.__doc__ is None or fn.__doc__ == ""
    assert fn.__module__ == "kelvane_core"


def test_registered_after_the_version_function_in_order():
    names = kc.__all__
    start = names.index("_get_core_version") + 1
    assert names[start:] == NAMES


@pytest.mark.parametrize("name", NAMES)
def test_keywords(name):
    params = list(inspect.signature(getattr(kc, name)).parameters)
    values = {p: ([1.0, -1.0] if p == "pnl" else 1) for p in params}
    by_keyword = getattr(kc, name)(**values)
    by_position = getattr(kc, name)(*values.values())
    assert same(by_keyword, by_position)


@pytest.mark.parametrize("name, args, exc, message", [
    ("avg_trade", (100.0, -1), OverflowError, None),
    ("avg_trade", (100.0, 2.5), TypeError, "^argument 'closed_trades': "),
    ("win_rate", (-1, 2), OverflowError, None),
    ("win_rate", (1, None), TypeError, "^argument 'total_trades': "),
    ("profit_factor", (None, 1.0), TypeError, "^argument 'gross_profit': "),
    ("pnl", (1.0, "2", 3.0), TypeError, "^argument 'entry_price': "),
    ("expectancy", ("123",), TypeError, "^argument 'pnl': Can't extract `str` to `Vec`$"),
    ("expectancy", ([1.0, "x"],), TypeError, "^argument 'pnl': "),
    ("expectancy", (5.0,), TypeError, "^argument 'pnl': "),
    ("f1", (0.5,), TypeError, "recall"),
    ("f1", (0.5, 0.5, 0.5), TypeError, None),
])
def test_argument_errors(name, args, exc, message):
    with pytest.raises(exc, match=message):
        getattr(kc, name)(*args)


def test_conversion_stops_at_the_first_bad_argument():
    with pytest.raises(TypeError, match="^argument 'tp_count': "):
        kc.accuracy("a", "b", 1.0, 1.0)


@pytest.mark.parametrize("value", [np.float64(0.5), np.int64(2), True, 3])
def test_numbers_convert(value):
    assert kc.f1(value, value) == float(value)


def test_counts_accept_index_objects():
    assert kc.win_rate(np.uint8(3), np.int64(4)) == 0.75
