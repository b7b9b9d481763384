"""What a backtest reports: figures, equity series, ratios and trade copies."""
import math

import numpy as np
import pytest

import kelvane_core as kc
from backtest_bars import backtest, check_invariants

S = kc.Signal
NAN = math.nan


def isnan(x):
    return isinstance(x, float) and math.isnan(x)


def equity_run(equities, capital):
    """A backtest whose equity list is `equities`: one contract bought at the
    first open, which equals the capital, and valued at each close."""
    size = capital / 100.0
    prices = [(100.0, 100.0 + (e - capital) / size) for e in equities]
    bt = backtest(prices, initial_capital=capital)
    bt.signal(S.Size(size))
    list(bt)
    return bt


def test_new_backtest():
    bt = backtest([(100.0, 101.0)])
    assert bt.equity == bt.net_equity == 1000.0
    for name in ("equity_list", "net_equity_list", "pnl_list", "returns_list", "trades", "open_trades",
                 "closed_trades"):
        assert getattr(bt, name) == []
    for name in ("win_rate", "avg_trade", "avg_winning_trade", "avg_losing_trade", "avg_win_loss_ratio",
                 "profit_factor"):
        assert isnan(getattr(bt, name)), name
    assert isnan(bt.sharpe_ratio(0.0)) and isnan(bt.sortino_ratio(0.0))
    assert (bt.open_profit, bt.net_profit, bt.gross_profit, bt.gross_loss, bt.position_size) == (0, 0, 0, 0, 0)
    assert (bt.net_profit_pct, bt.gross_profit_pct, bt.gross_loss_pct) == (0, 0, 0)


@pytest.mark.parametrize("equities, capital, sharpe, sortino", [
    ([100.0, 120.0, 108.0], 100.0, 1 / 3, NAN),  # one negative return: its spread is 0
    ([100.0, 90.0, 72.0, 79.2], 100.0, -math.sqrt(2 / 7), -4 / 3),
    ([1000.0, 1100.0, 1210.0], 1000.0, NAN, NAN),  # equal returns
    ([1000.0], 1000.0, NAN, NAN),
])
def test_ratios_of_equity_series(equities, capital, sharpe, sortino):
    bt = equity_run(equities, capital)
    assert bt.equity_list == pytest.approx(equities, abs=1e-9)
    for got, want in ((bt.sharpe_ratio(0.0), sharpe), (bt.sortino_ratio(0.0), sortino)):
        if math.isnan(want):
            assert isnan(got)
        else:
            assert got == pytest.approx(want, abs=1e-12)


def test_returns_of_equity_series():
    bt = equity_run([100.0, 120.0, 108.0], 100.0)
    assert bt.returns_list == pytest.approx([0.2, -0.1], abs=1e-15)
    assert bt.sharpe_ratio(0.0) == 1 / 3


@pytest.mark.parametrize("equities, ratio, want", [
    ([100.0, 120.0, 108.0], "sharpe_ratio", 1 / 3),
    ([100.0, 90.0, 72.0, 79.2], "sortino_ratio", -4 / 3),
])
def test_ratios_are_exact_to_the_last_bit(equities, ratio, want):
    assert getattr(equity_run(equities, equities[0]), ratio)(0.0) == want


FIGURES = ["initial_capital", "equity", "net_equity", "open_profit", "net_profit", "net_profit_pct", "gross_profit",
           "gross_profit_pct", "gross_loss", "gross_loss_pct", "win_rate", "profit_factor", "avg_trade",
           "avg_winning_trade", "avg_losing_trade", "avg_win_loss_ratio", "position_size"]


def test_figures_are_floats_and_lists_are_new():
    bt = backtest([(100.0, 101.0)] * 3, initial_capital=50)
    bt.signal_list([S.Size(1), S.Hold()])
    for name in FIGURES:
        assert type(getattr(bt, name)) is float, name
    assert type(bt.sharpe_ratio(0)) is float and type(bt.sortino_ratio(0)) is float
    assert type(bt.process_orders_on_close) is bool
    for name in ("equity_list", "net_equity_list", "pnl_list", "returns_list", "open_trades", "closed_trades",
                 "trades"):
        first = getattr(bt, name)
        assert type(first) is list and first is not getattr(bt, name), name
    assert all(type(x) is float for x in bt.equity_list + bt.returns_list)


def test_net_equity_doc():
    assert kc.Backtest.net_equity.__doc__ == "`initial_capital + net_profit`"


def test_risk_free_rate_is_subtracted_unscaled():
    bt = equity_run([100.0, 120.0, 108.0], 100.0)
    r = np.array(bt.returns_list)
    assert bt.sharpe_ratio(0.01) == pytest.approx((r.mean() - 0.01) / r.std(), abs=1e-12)
    with pytest.raises(TypeError, match="^argument 'rfr': "):
        bt.sharpe_ratio(None)
    with pytest.raises(TypeError):
        bt.sortino_ratio()


def round_trips(pnls, capital=1000.0):
    """One long contract per result: bought at an open of 100, sold at the next
    open of 100 + result; the first bar only takes the first order."""
    prices = [(100.0, 100.0)]
    signals = []
    for p in pnls:
        prices += [(100.0, 100.0), (100.0 + p, 100.0 + p)]
        signals += [S.Size(1), S.Size(-1)]
    bt = backtest(prices, initial_capital=capital)
    bt.signal_list(signals + [S.Hold()])
    assert bt.pnl_list == pnls
    return bt


def test_win_loss_figures():
    bt = round_trips([-50.0, 150.0])
    assert (bt.net_profit, bt.net_profit_pct) == (100.0, 0.1)
    assert (bt.gross_profit, bt.gross_loss) == (150.0, 50.0)
    assert (bt.gross_profit_pct, bt.gross_loss_pct) == (0.15, 0.05)
    assert bt.profit_factor == 3.0
    assert (bt.avg_trade, bt.avg_winning_trade, bt.avg_losing_trade, bt.avg_win_loss_ratio) == (50.0, 150.0, 50.0, 3.0)
    assert bt.win_rate == 0.5


@pytest.mark.parametrize("pnls, win_rate, profit_factor, avg_win_loss", [
    ([10.0, 10.0, 10.0, -10.0], 0.75, 3.0, 1.0),
    ([10.0, 10.0], 1.0, NAN, NAN),
    ([-10.0], 0.0, 0.0, NAN),
    ([0.0, 0.0], 0.0, NAN, NAN),  # zero results are losses adding 0 to the gross loss
    ([0.0, 20.0], 0.5, NAN, NAN),
])
def test_ratios_of_closed_trades(pnls, win_rate, profit_factor, avg_win_loss):
    bt = round_trips(pnls)
    check_invariants(bt)
    assert bt.win_rate == win_rate
    for got, want in ((bt.profit_factor, profit_factor), (bt.avg_win_loss_ratio, avg_win_loss)):
        assert isnan(got) if math.isnan(want) else got == want


def test_pct_figures_are_unguarded():
    bt = round_trips([10.0], capital=0.0)
    assert bt.net_profit_pct == math.inf
    assert isnan(bt.gross_loss_pct)


def test_placeholders_between_the_steps_in_closing_mode():
    bt = backtest([(100.0, 101.0)] * 3, process_orders_on_close=True)
    next(bt)
    bt.on_bar_close()
    next(bt)
    assert isnan(bt.equity_list[-1]) and isnan(bt.net_equity_list[-1])
    assert isnan(bt.equity) and isnan(bt.net_equity) and isnan(bt.returns_list[-1])
    bt.on_bar_close()
    assert bt.equity == 1000.0


def test_open_trades_are_the_front_of_trades():
    bt = backtest([(100.0 + i, 100.0 + i) for i in range(6)])
    bt.signal_list([S.Size(1), S.Size(2), S.Size(-2), S.Size(3), S.Hold(), S.Hold()])
    assert [t.size for t in bt.open_trades] == [1.0, 3.0]
    assert [t.size for t in bt.closed_trades] == [1.0, 1.0]
    d = [t.to_dict() for t in bt.trades]
    assert d[:2] == [t.to_dict() for t in bt.open_trades]
    assert d[2:] == [t.to_dict() for t in bt.closed_trades]


def test_trade_copies_are_independent():
    bt = backtest([(100.0, 101.0), (102.0, 103.0), (104.0, 106.0)])
    bt.signal_list([S.Size(1), S.Hold()])
    (a,) = bt.open_trades
    assert a.pnl == 103.0 - 102.0
    next(bt)
    assert a.pnl == 1.0 and bt.open_trades[0].pnl == 106.0 - 102.0
    assert bt.open_trades[0] is not bt.open_trades[0]


def test_module_functions_agree_with_the_figures():
    bt = round_trips([10.0, -5.0, 20.0, 0.0])
    closed = bt.closed_trades
    wins = sum(1 for t in closed if t.pnl > 0)
    assert bt.win_rate == kc.win_rate(wins, len(closed))
    assert bt.profit_factor == kc.profit_factor(bt.gross_profit, bt.gross_loss)
    assert bt.avg_trade == kc.avg_trade(bt.net_profit, len(closed))
    assert bt.avg_winning_trade == kc.avg_winning_trade(bt.gross_profit, wins)
    assert bt.avg_losing_trade == kc.avg_losing_trade(bt.gross_loss, len(closed) - wins)
    assert bt.avg_win_loss_ratio == kc.avg_win_loss_ratio(bt.avg_winning_trade, bt.avg_losing_trade)
    assert bt.net_profit_pct == kc.net_profit_pct(bt.net_profit, bt.initial_capital)


# --- a scripted strategy, checked against figures computed from its own trades ---

PRICES = [(100.0, 101.0), (101.5, 99.0), (98.0, 97.5), (97.0, 103.0), (104.0, 106.5), (107.0, 104.0),
          (103.5, 102.0), (101.0, 98.5), (99.0, 100.5), (101.0, 104.5), (95.0, 94.0), (93.0, 92.5)]
SCRIPT = [S.Size(2), S.Hold(), S.Size(1), S.Size(-1.5), S.Hold(), S.Size(-4), S.Hold(), S.Close_all(),
          S.Size(3), S.Size(-1), S.Size(-1), S.Hold()]


@pytest.fixture(params=[False, True], ids=["fill_at_open", "fill_at_close"])
def scripted(request):
    on_close = request.param
    bt = backtest(PRICES, process_orders_on_close=on_close, initial_capital=500.0)
    for i in bt:
        check_invariants(bt)
        bt.signal(SCRIPT[i])
        bt.on_bar_close()
        check_invariants(bt)
    return bt, on_close


def expected_equity(bt, on_close):
    """Equity at each bar from the trades alone: capital, plus the pnl of trades
    closed up to that bar, plus open parts valued at the bar's close."""
    out = []
    for k, (_, close) in enumerate(PRICES):
        total = bt.initial_capital
        for t in bt.closed_trades:
            if t.exit.fill_bar_index <= k:
                total += t.pnl
            elif t.entry.fill_bar_index <= k:
                total += (close - t.entry.price) * t.size
        for t in bt.open_trades:
            if t.entry.fill_bar_index <= k:
                total += (close - t.entry.price) * t.size
        out.append(total)
    return out


def test_scripted_trades(scripted):
    bt, on_close = scripted
    shift = 0 if on_close else 1
    for t in bt.closed_trades:
        for ev in (t.entry, t.exit):
            assert ev.fill_bar_index == ev.order_bar_index + shift
            o, c = PRICES[ev.fill_bar_index]
            assert ev.price == (c if on_close else o)
        assert t.pnl == (t.exit.price - t.entry.price) * t.size
    assert len(bt.closed_trades) >= 5


def test_scripted_figures(scripted):
    bt, _ = scripted
    pnl = [t.pnl for t in bt.closed_trades]
    wins = [p for p in pnl if p > 0]
    losses = [p for p in pnl if not p > 0]
    assert bt.pnl_list == pnl
    assert bt.net_profit == pytest.approx(sum(pnl), abs=1e-9)
    assert bt.gross_profit == pytest.approx(sum(wins), abs=1e-9)
    assert bt.gross_loss == pytest.approx(-sum(losses), abs=1e-9)
    assert bt.win_rate == len(wins) / len(pnl)
    assert bt.profit_factor == pytest.approx(sum(wins) / -sum(losses), abs=1e-12)
    assert bt.avg_trade == pytest.approx(sum(pnl) / len(pnl), abs=1e-12)
    assert bt.avg_winning_trade == pytest.approx(sum(wins) / len(wins), abs=1e-12)
    assert bt.avg_losing_trade == pytest.approx(-sum(losses) / len(losses), abs=1e-12)
    assert bt.net_profit_pct == pytest.approx(sum(pnl) / 500.0, abs=1e-15)
    last_close = PRICES[-1][1]
    assert bt.open_profit == pytest.approx(sum((last_close - t.entry.price) * t.size for t in bt.open_trades), abs=1e-9)
    assert bt.position_size == pytest.approx(sum(t.size for t in bt.open_trades), abs=1e-12)


def test_scripted_equity(scripted):
    bt, on_close = scripted
    assert bt.equity_list == pytest.approx(expected_equity(bt, on_close), abs=1e-9)
    assert bt.net_equity_list[-1] == bt.initial_capital + bt.net_profit
    assert bt.equity == bt.equity_list[-1] == bt.net_equity + bt.open_profit


def test_scripted_sharpe_matches_numpy(scripted):
    bt, on_close = scripted
    e = np.array(expected_equity(bt, on_close))
    r = np.diff(e) / e[:-1]
    assert bt.returns_list == pytest.approx(list(r), abs=1e-12)
    mine = np.array(bt.returns_list)
    assert bt.sharpe_ratio(0.0) == pytest.approx(mine.mean() / mine.std(), abs=1e-12)
    assert bt.sharpe_ratio(0.001) == pytest.approx((mine.mean() - 0.001) / mine.std(), abs=1e-12)
    neg = mine[mine < 0]
    assert bt.sortino_ratio(0.0) == pytest.approx(mine.mean() / neg.std(), abs=1e-12)


def test_reading_results_changes_nothing():
    bt = backtest(PRICES)
    bt.signal_list(SCRIPT)
    assert [t.to_dict() for t in bt.trades] == [t.to_dict() for t in bt.trades]
    assert bt.equity_list == bt.equity_list
