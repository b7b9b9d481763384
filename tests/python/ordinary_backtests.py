"""Random ordinary backtests: at most one signal a bar, finite positive prices, no missing values.

Their recorded results (tests/python/data/ordinary_backtests.json) pin what today's engine gives in
everyday use, exactly: every trade's size, pnl, ids, bar indices and prices, the position and both equity
lists, for 320 seeds over every preset, three instruments of a caller's own and the default one, both
fill modes, and both the strategy loop and signal_list. A change that is meant to leave everyday results
alone shows here as the seeds it touches; a change that is meant to alter them is re-recorded, after
every difference has been accounted for:

    .venv/bin/python tests/python/ordinary_backtests.py > tests/python/data/ordinary_backtests.json
"""
import json
import random
import sys
from datetime import datetime, timedelta, timezone

import kelvane_core as kc
from backtest_bars import instrument

START = datetime(2024, 1, 1, tzinfo=timezone.utc)
CASES = 320
BARS = 30
S = kc.Signal


PRESETS = sorted(name for name in vars(kc.Sym) if name.isupper())
# Every preset, three instruments of the caller's own and the default one, which rounds nothing.
INSTRUMENTS = [(name, lambda name=name: getattr(kc.Sym, name)()) for name in PRESETS] + [
    ("min_qty_0", lambda: instrument(0.01, 0.0, 1.0)),
    ("whole_contracts", lambda: instrument(0.5, 1.0, 1.0)),
    ("hundredths", lambda: instrument(0.25, 0.01, 100.0)),
    ("unrounded", kc.Sym),
]


def random_bars(r, min_tick):
    # Prices stay well above the price step, so none rounds to zero.
    level = r.choice([x for x in (0.05, 1.0, 100.0, 20_000.0) if not x / 10 < 10 * min_tick])
    p, out = level, []
    for i in range(BARS):
        o = p
        p = max(level / 10, p * (1.0 + r.gauss(0.0, 0.03)))
        t = START + timedelta(hours=i)
        out.append(kc.OhlcvBar(t, t + timedelta(hours=1), o, max(o, p), min(o, p), p, 1.0))
    return out


def random_signal(r):
    k = r.random()
    if k < 0.3:
        return S.Size(round(r.uniform(-3.0, 3.0), r.randint(0, 7)))
    if k < 0.6:
        return r.choice([S.Long(), S.Short(), S.Equity_pct(0.0), S.Equity_pct(round(r.uniform(-1.0, 1.0), 3))])
    if k < 0.7:
        return S.Close_all()
    return S.Hold()


def case(seed):
    """A backtest ready to run, and how to run it."""
    r = random.Random(seed)
    name, make_sym = INSTRUMENTS[seed % len(INSTRUMENTS)]
    on_close = seed % 2 == 1
    loop = seed % 4 >= 2  # the strategy loop of iteration, signal and on_bar_close, or signal_list
    capital = r.choice([1_000.0, 10_000.0, 1_000_000.0])
    sym = make_sym()
    ctx = kc.Ctx(kc.Ohlcv.from_bars(random_bars(r, sym.min_tick)), sym)
    signals = [random_signal(r) for _ in range(BARS)]
    bt = kc.Backtest(ctx, initial_capital=capital, process_orders_on_close=on_close)
    return name, bt, signals, loop


def event_row(e):
    return None if e is None else [e.id, e.order_bar_index, e.fill_bar_index, e.price]


def trade_row(t):
    return [t.size, t.pnl, event_row(t.entry), event_row(t.exit)]


def run(seed):
    name, bt, signals, loop = case(seed)
    if loop:
        for s in signals:
            next(bt)
            bt.signal(s)
            bt.on_bar_close()
    else:
        bt.signal_list(signals)
    return {
        "seed": seed, "instrument": name,
        "closed": [trade_row(t) for t in bt.closed_trades],
        "open": [trade_row(t) for t in bt.open_trades],
        "position_size": bt.position_size,
        "equity": bt.equity_list,
        "net_equity": bt.net_equity_list,
    }


ABOUT = ("What the engine gives for the random ordinary backtests of tests/python/ordinary_backtests.py; "
         "re-record with: .venv/bin/python tests/python/ordinary_backtests.py > "
         "tests/python/data/ordinary_backtests.json")


if __name__ == "__main__":
    # One case a line, so that a change shows as the cases it touches.
    cases = ",\n".join(json.dumps(run(seed), separators=(",", ":")) for seed in range(CASES))
    sys.stdout.write(f'{{"about": {json.dumps(ABOUT)},\n"cases": [\n{cases}\n]}}\n')
