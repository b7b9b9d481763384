"""Small bar series and checks shared by the backtest tests."""
from datetime import datetime, timedelta, timezone

import kelvane_core as kc

START = datetime(2024, 1, 1, tzinfo=timezone.utc)
NAN = float("nan")


def bars_of(prices):
    """Hourly bars from (open, close) pairs; high and low span the two."""
    out = []
    for i, (o, c) in enumerate(prices):
        t = START + timedelta(hours=i)
        hi = max(o, c) if o == o and c == c else float("nan")
        lo = min(o, c) if o == o and c == c else float("nan")
        out.append(kc.OhlcvBar(t, t + timedelta(hours=1), o, hi, lo, c, 1.0))
    return out


def instrument(min_tick=NAN, min_qty=NAN, price_scale=NAN):
    """A Sym of the caller's own: its price step, quantity step and price scale."""
    s = kc.Sym()
    s.min_tick, s.min_qty, s.price_scale = min_tick, min_qty, price_scale
    return s


def ctx_of(prices, sym=None):
    ohlcv = kc.Ohlcv.from_bars(bars_of(prices))
    return kc.Ctx(ohlcv, sym) if sym is not None else kc.Ctx(ohlcv)


def rising(n):
    """Opens 100, 110, 120, ...; each close 5 above its open."""
    return [(100.0 + 10 * i, 105.0 + 10 * i) for i in range(n)]


def backtest(prices, sym=None, **kw):
    return kc.Backtest(ctx_of(prices, sym), **kw)


def check_invariants(bt):
    """What every completed fill pass leaves behind: the counts of winning and
    losing trades add up to the closed trades (seen through win_rate and the
    gross figures), the position is the sum of the open sizes, and the last
    equity entries follow from the profits."""
    closed = bt.closed_trades
    wins = [t.pnl for t in closed if t.pnl > 0]
    losses = [t.pnl for t in closed if not t.pnl > 0]
    assert len(wins) + len(losses) == len(closed)
    if closed:
        assert bt.win_rate == len(wins) / len(closed)
    assert abs(bt.gross_profit - sum(wins)) < 1e-9
    assert abs(bt.gross_loss - sum(abs(x) for x in losses)) < 1e-9
    assert abs(bt.position_size - sum(t.size for t in bt.open_trades)) < 1e-9
    assert all(t.is_active for t in bt.open_trades)
    assert all(t.is_closed for t in closed)
    eq, net = bt.equity_list, bt.net_equity_list
    assert len(eq) == len(net)
    if eq and eq[-1] == eq[-1]:
        assert eq[-1] == (bt.initial_capital + bt.net_profit) + bt.open_profit
        assert net[-1] == bt.initial_capital + bt.net_profit
