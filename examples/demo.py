"""Moving-average crossover on the bundled sample bars.

Reads data/sample_bars.csv through pandas and Ohlcv.from_pandas, runs the
strategy through Backtest, prints the console report and writes the exported
Pine Script strategy next to the output.
"""
import pathlib
import sys

import pandas as pd

import _lib
import kelvane_core as kc

ROOT = pathlib.Path(__file__).resolve().parent.parent
FAST, SLOW = 10, 30


def load_bars(path):
    df = pd.read_csv(path)
    for column in ("open_time", "close_time"):
        df[column] = pd.to_datetime(df[column], utc=True)
    ohlcv = kc.Ohlcv.from_pandas(df)
    ohlcv.timeframe = kc.Timeframe.Days(1)
    return ohlcv


def run(ohlcv):
    """The crossover strategy: all in on a crossover, flat on a crossunder."""
    sym = kc.Sym.BTC_USD()
    sym.currency = "USD"
    ctx = kc.Ctx(ohlcv, sym)
    backtest = kc.Backtest(ctx, initial_capital=10_000.0)
    fast, slow = _lib.Incr_fn_ema_67936f(ctx), _lib.Incr_fn_ema_67936f(ctx)
    up, down = _lib.Incr_fn_crossover_6b13f4(ctx), _lib.Incr_fn_crossunder_2512e6(ctx)
    for _ in backtest:
        close = ctx.bar.close
        f, s = fast.next(close, FAST), slow.next(close, SLOW)
        # Every indicator sees every bar: a crossing compares with the values of the bar before.
        crossed_up, crossed_down = up.next(f, s), down.next(f, s)
        # Equity_pct signals are filtered on change, so the exit must be one too (Close_all
        # would leave the filter at 1.0 and drop every later entry).
        if crossed_up:
            backtest.signal(kc.Signal.Equity_pct(1.0))
        elif crossed_down:
            backtest.signal(kc.Signal.Equity_pct(0.0))
    return backtest


def main():
    out_dir = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "out"
    ohlcv = load_bars(ROOT / "data" / "sample_bars.csv")
    print(f"{len(ohlcv)} bars of {ohlcv.timeframe}, EMA {FAST}/{SLOW} crossover", flush=True)
    backtest = run(ohlcv)
    backtest.display()
    out_dir.mkdir(parents=True, exist_ok=True)
    script = out_dir / "strategy.pine"
    script.write_text(backtest.to_pine())
    print(f"Pine Script strategy written to {script}")


if __name__ == "__main__":
    main()
