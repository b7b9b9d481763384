"""Builds a few bars, steps a cursor over them and prints each bar."""
from datetime import datetime, timedelta, timezone

import kelvane_core as kc


def main():
    start = datetime(2024, 1, 1, tzinfo=timezone.utc)
    bars = []
    price = 100.0
    for i in range(5):
        open_time = start + timedelta(days=i)
        close = price + (1.5 if i % 2 == 0 else -0.75)
        bars.append(kc.OhlcvBar(open_time, open_time + timedelta(days=1), price, max(price, close) + 0.5,
                                min(price, close) - 0.5, close, 1000.0 + i))
        price = close
    ohlcv = kc.Ohlcv.from_bars(bars)
    ohlcv.timeframe = kc.Timeframe.Days(1)
    print(f"{len(ohlcv)} bars, time frame {ohlcv.timeframe}")
    ctx = kc.Ctx(ohlcv, kc.Sym.BTC_USD())
    for index in ctx:
        print(index, ctx.bar)


if __name__ == "__main__":
    main()
