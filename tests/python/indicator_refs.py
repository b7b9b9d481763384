"""Plain-Python references for the indicator tests: bars, the next/collect check and the shared building blocks.

Every reference keeps the order of float operations of the indicator it models, so results compare exactly.
"""
import math

from kelvane_core import Ctx, Ohlcv, OhlcvBar

NaN = float("nan")
INF = float("inf")
HUGE = 2**63 - 1
MOST_NEGATIVE = -(2**63)


def isnan(x):
    return isinstance(x, float) and math.isnan(x)


def norm(values):
    """Comparable form of a result list: NaN equals NaN, ints and floats stay apart, tuples element-wise."""

    def one(v):
        if isinstance(v, tuple):
            return tuple(one(e) for e in v)
        return "nan" if isnan(v) else (type(v), v)

    return [one(v) for v in values]


def bars_of(rows):
    """Bars from (open, high, low, close, volume) rows."""
    return [OhlcvBar(open=o, high=h, low=l, close=c, volume=v) for o, h, l, c, v in rows]


def run(cls, rows, *series, **scalars):
    """One next per bar and one collect over the same bars must agree; returns the collected list.

    `series` are per-bar input lists passed positionally, `scalars` keyword arguments of both calls."""
    bars = bars_of(rows)
    ctx = Ctx(Ohlcv.from_bars(bars))
    ind = cls(ctx)
    stepped = []
    for i in range(len(bars)):
        ctx.next()
        stepped.append(ind.next(*[s[i] for s in series], **scalars))
    collected = cls(Ctx(Ohlcv.from_bars(bars))).collect(*series, **scalars)
    assert norm(stepped) == norm(collected)
    return collected


def div(a, b):
    """IEEE division, which Python's / refuses for a zero divisor."""
    if b == 0.0:
        if math.isnan(a) or a == 0.0:
            return NaN
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b


def nz(x):
    return 0.0 if math.isnan(x) else x


def back(hist, k):
    """The element k bars back; NaN before the start and for negative k."""
    return hist[-1 - k] if 0 <= k < len(hist) else NaN


def col(rows, name):
    return [r["ohlcv".index(name)] for r in rows]


class RefSum:
    """Running window sum: the entering input added, then the leaving one removed; counts non-NaN inputs."""

    def __init__(self):
        self.count, self.total = 0, 0.0

    def update(self, hist, n):
        x0, leaving = back(hist, 0), back(hist, n)
        if not math.isnan(x0):
            self.count += 1
        if not math.isnan(self.total):
            self.total = (self.total + nz(x0)) - nz(leaving)

    def window_sum(self, n):
        return NaN if self.count < n else self.total

    def mean(self, n):
        return div(self.window_sum(n), float(n))


class RefEma:
    """Exponential smoothing seeded by the simple average of the first n inputs."""

    def __init__(self):
        self.bars, self.seed, self.last = 0, RefSum(), NaN

    def update(self, hist, n, alpha=None):
        if n is None:
            self.bars += 1
            self.seed.update(hist, 0)  # the leaving input is the current one
            self.last = NaN
            return NaN
        a = alpha if alpha is not None else div(2.0, 1.0 + float(n))
        self.bars += 1
        if self.bars >= n and not math.isnan(self.last):
            result = self.last * (1.0 - a) + a * hist[-1]
        else:
            self.seed.update(hist, n)
            result = self.seed.mean(n)
        self.last = result
        return result


class RefSearch:
    """The extreme-offset search: minus the offset of the highest (lowest) value, ties to the oldest bar."""

    def __init__(self, highest):
        self.highest, self.bars = highest, 0

    def offset(self, hist, length):
        self.bars += 1
        if self.bars < length:
            return None
        best, best_k = back(hist, 0), 0
        ks = range(1, min(length, len(hist))) if length >= 2 else ([] if length == 1 else [1, 0])
        for k in ks:
            v = back(hist, k)
            if math.isnan(v) or math.isnan(best):
                continue
            if (v >= best) if self.highest else (v <= best):
                best, best_k = v, k
        return -best_k

    def value(self, hist, length):
        off = self.offset(hist, length)
        return NaN if off is None else back(hist, -off)


def ref_tr(highs, lows, closes):
    """True range of the newest bar, high - low without a usable previous bar."""
    h, l = highs[-1], lows[-1]
    if len(highs) < 2 or any(math.isnan(v) for v in (highs[-2], lows[-2], closes[-2])):
        return h - l
    c1 = closes[-2]
    terms = (h - l, abs(h - c1), abs(l - c1))
    return NaN if any(math.isnan(t) for t in terms) else max(max(terms[0], terms[1]), terms[2])


class RefAtr:
    """Average true range: the true ranges smoothed with alpha = 1 / length."""

    def __init__(self):
        self.trs, self.ema = [], RefEma()

    def update(self, highs, lows, closes, length):
        self.trs.append(ref_tr(highs, lows, closes))
        if length is None:
            return self.ema.update(self.trs, None)
        return self.ema.update(self.trs, length, div(1.0, float(length)))


def ref_stdev(sum_, hist, n):
    """Population standard deviation of the last n inputs, deviations up to 1e-10 counting as 0."""
    sum_.update(hist, n)
    m = sum_.mean(n)
    if n <= 0 or n > len(hist) or math.isnan(m):
        return NaN
    total = 0.0
    for i in range(n):
        d = back(hist, i) - m
        if math.isnan(d):
            return NaN
        if abs(d) <= 1e-10:
            d = 0.0
        total = total + d * d
    return math.sqrt(div(total, float(n)))


def ref_dev(sum_, hist, n):
    """Mean absolute deviation of the last n inputs from their window mean."""
    sum_.update(hist, n)
    m = sum_.mean(n)
    if n <= 0 or n > len(hist) or math.isnan(m):
        return NaN
    total = 0.0
    for i in range(n):
        total = total + abs(back(hist, i) - m)
    return total / float(n)


def ref_swma(hist):
    """Weights 1, 2, 2, 1 over the last four values, each term divided by 6 before the additions."""
    return ((back(hist, 3) / 6 + (2 * back(hist, 2)) / 6) + (2 * back(hist, 1)) / 6) + back(hist, 0) / 6


def wave_rows(count, seed=0):
    """Bars whose prices move up and down by decimal steps, with repeated values (ties) and reversals.

    The steps are not binary fractions, so sums and quotients round and the order of operations shows."""
    rows = []
    for i in range(count):
        base = 20.0 + ((i * 7 + seed) % 11) * 0.73 - ((i + seed) % 3) * 1.1
        o = base + ((i * 5) % 4 - 1.5) * 0.3
        c = base + ((i * 3) % 5 - 2) * 0.3
        h = max(o, c) + ((i * 11) % 3) * 0.17 + 0.1
        l = min(o, c) - ((i * 13) % 4) * 0.17
        rows.append((o, h, l, c, 100.0 + (i * 37) % 50 * 10.1))
    return rows


def with_nan(rows, index, field):
    """A copy of rows with one field of one bar set to NaN."""
    out = list(rows)
    row = list(out[index])
    row["ohlcv".index(field)] = NaN
    out[index] = tuple(row)
    return out
