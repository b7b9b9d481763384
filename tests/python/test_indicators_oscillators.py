"""Moving-average oscillators: rsi, macd, price, volume and awesome oscillators, Coppock curve."""
import math

import pytest

import _lib
from kelvane_core import Ctx, Ohlcv, OhlcvBar

NaN = float("nan")

RSI = _lib.Incr_fn_rsi_04f4cd
MACD = _lib.Incr_fn_macd_544e58
PPO = _lib.Incr_fn_price_oscillator_24cd8b
VOLUME_OSC = _lib.Incr_fn_volume_oscillator_96ddad
AWESOME = _lib.Incr_fn_awesome_oscillator_94ccf6
COPPOCK = _lib.Incr_fn_coppock_curve_4ac932


def bars_with_volume(volumes):
    return [OhlcvBar(open=1.0, high=1.0, low=1.0, close=1.0, volume=v) for v in volumes]


def norm(values):
    return [("nan" if isinstance(v, float) and math.isnan(v) else (type(v), v)) for v in values]


def run(cls, src, bars=None, **scalars):
    """One next per bar and one collect over the same bars must agree; returns the collected list."""
    count = len(src) if src is not None else len(bars)
    bars = bars or bars_with_volume([1.0] * count)
    ctx = Ctx(Ohlcv.from_bars(bars))
    ind = cls(ctx)
    stepped = []
    for i in range(count):
        ctx.next()
        stepped.append(ind.next(src[i], **scalars) if src is not None else ind.next(**scalars))
    fresh = cls(Ctx(Ohlcv.from_bars(bars)))
    collected = fresh.collect(src, **scalars) if src is not None else fresh.collect(**scalars)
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
    return hist[-1 - k] if 0 <= k < len(hist) else NaN


class RefSum:
    """The running window sum: the entering input added, then the leaving one removed."""

    def __init__(self):
        self.count, self.total = 0, 0.0

    def update(self, hist, n):
        x0, leaving = back(hist, 0), back(hist, n)
        if not math.isnan(x0):
            self.count += 1
        if not math.isnan(self.total):
            self.total = (self.total + nz(x0)) - nz(leaving)

    def mean(self, n):
        return div(NaN if self.count < n else self.total, float(n))


class RefEma:
    """Exponential smoothing seeded by the simple average of the first n inputs."""

    def __init__(self):
        self.bars, self.seed, self.last = 0, RefSum(), NaN

    def update(self, hist, n, alpha=None):
        a = alpha if alpha is not None else div(2.0, 1.0 + float(n))
        self.bars += 1
        if self.bars >= n and not math.isnan(self.last):
            result = self.last * (1.0 - a) + a * hist[-1]
        else:
            self.seed.update(hist, n)
            result = self.seed.mean(n)
        self.last = result
        return result


def ref_rsi(src, n):
    up_avg, down_avg, ups, downs, out = RefEma(), RefEma(), [], [], []
    for i in range(len(src)):
        d = src[i] - src[i - 1] if i else NaN
        ups.append(0.0 if d < 0.0 else d)
        e = src[i - 1] - src[i] if i else NaN
        downs.append(0.0 if e < 0.0 else e)
        alpha = div(1.0, float(n))
        u, dn = up_avg.update(ups, n, alpha), down_avg.update(downs, n, alpha)
        out.append(100.0 - div(100.0, 1.0 + div(u, dn)))
    return out


def ref_two_ema(src, n_short, n_long, combine):
    short, long_, out = RefEma(), RefEma(), []
    for i in range(len(src)):
        hist = src[: i + 1]
        out.append(combine(short.update(hist, n_short), long_.update(hist, n_long)))
    return out


def macd_of(s, l):
    return s - l


def ppo_of(s, l):
    return 100.0 * div(s - l, l)


def ref_awesome(src, slow, fast):
    fast_sum, slow_sum, diffs, out = RefSum(), RefSum(), [], []
    for i in range(len(src)):
        hist = src[: i + 1]
        fast_sum.update(hist, fast)
        slow_sum.update(hist, slow)
        d = fast_sum.mean(fast) - slow_sum.mean(slow)
        diffs.append(d)
        out.append(d - back(diffs, 1))
    return out


def ref_roc(hist, n):
    if not 0 <= n < len(hist):
        return NaN
    return div(100.0 * (hist[-1] - hist[-1 - n]), hist[-1 - n])


def ref_wma(hist, n):
    if n <= 0 or n > len(hist):
        return NaN
    norm_, total = 0.0, 0.0
    for j in range(n):
        w = float((n - j) * n)
        norm_ = norm_ + w
        total = total + w * hist[-1 - j]
    return total / norm_


def ref_coppock(src, w, long_roc, short_roc):
    sums, out = [], []
    for i in range(len(src)):
        hist = src[: i + 1]
        sums.append(ref_roc(hist, long_roc) + ref_roc(hist, short_roc))
        out.append(ref_wma(sums, w))
    return out


WAVE = [10.0 + ((i * 7) % 11) * 0.75 - (i % 3) * 1.5 for i in range(60)]
RISING = [float(i) for i in range(1, 41)]
FALLING = [float(100 - i) for i in range(40)]


# --- relative strength index ---

RSI_CASES = [
    ("wave, length 3", WAVE, {"_5023_length": 3}),
    ("wave, default", WAVE, {}),
    ("wave, None", WAVE, {"_5023_length": None}),
    ("NaN inputs", WAVE[:10] + [NaN] + WAVE[10:30], {"_5023_length": 4}),
    ("length 1", WAVE[:10], {"_5023_length": 1}),
    ("length 0", WAVE[:10], {"_5023_length": 0}),
    ("negative length", WAVE[:10], {"_5023_length": -2}),
    ("huge length", WAVE[:10], {"_5023_length": 2**63 - 1}),
]


@pytest.mark.parametrize("src,scalars", [c[1:] for c in RSI_CASES], ids=[c[0] for c in RSI_CASES])
def test_rsi(src, scalars):
    n = 14 if scalars.get("_5023_length") is None else scalars["_5023_length"]
    assert norm(run(RSI, src, **scalars)) == norm(ref_rsi(src, n))


@pytest.mark.parametrize(
    "src,value", [(RISING, 100.0), (FALLING, 0.0), ([5.0] * 40, NaN)], ids=["rising", "falling", "constant"]
)
def test_rsi_monotonic_sources(src, value):
    got = run(RSI, src)
    assert norm(got) == norm([NaN] * 14 + [value] * (len(src) - 14))


# --- MACD line and percentage price oscillator ---

TWO_EMA_CASES = [
    ("wave, default", WAVE, {}),
    ("wave, None", WAVE, {"short": None, "long": None}),
    ("wave, 3 and 7", WAVE, {"short": 3, "long": 7}),
    ("NaN input", WAVE[:20] + [NaN] + WAVE[20:40], {"short": 3, "long": 5}),
    ("zero and negative", WAVE[:10], {"short": 0, "long": -3}),
]


@pytest.mark.parametrize(
    "cls,names,combine",
    [(MACD, ("_5101_short_length", "_5102_long_length"), macd_of), (PPO, ("_5106_short_length", "_5107_long_length"), ppo_of)],
    ids=["macd", "price_oscillator"],
)
@pytest.mark.parametrize("src,lengths", [c[1:] for c in TWO_EMA_CASES], ids=[c[0] for c in TWO_EMA_CASES])
def test_two_ema_oscillators(cls, names, combine, src, lengths):
    scalars = {name: lengths[key] for name, key in zip(names, ("short", "long")) if key in lengths}
    n_short = 12 if lengths.get("short") is None else lengths["short"]
    n_long = 26 if lengths.get("long") is None else lengths["long"]
    assert norm(run(cls, src, **scalars)) == norm(ref_two_ema(src, n_short, n_long, combine))


@pytest.mark.parametrize(
    "cls,src,value",
    [(MACD, [7.0] * 30, 0.0), (PPO, [7.0] * 30, 0.0), (PPO, [0.0] * 30, NaN)],
    ids=["macd constant", "ppo constant", "ppo zero"],
)
def test_two_ema_constant_sources(cls, src, value):
    assert norm(run(cls, src)) == norm([NaN] * 25 + [value] * 5)


# --- volume oscillator ---

VOLUMES = [100.0 + ((i * 13) % 17) * 10.0 for i in range(40)]


@pytest.mark.parametrize(
    "volumes,scalars,lengths",
    [
        (VOLUMES, {}, (5, 10)),
        (VOLUMES, {"_5137_short_length": None, "_5138_long_length": None}, (5, 10)),
        (VOLUMES, {"_5137_short_length": 2, "_5138_long_length": 4}, (2, 4)),
        (VOLUMES[:8] + [NaN] + VOLUMES[8:], {"_5137_short_length": 2, "_5138_long_length": 3}, (2, 3)),
    ],
    ids=["default", "None", "2 and 4", "NaN volume"],
)
def test_volume_oscillator(volumes, scalars, lengths):
    got = run(VOLUME_OSC, None, bars_with_volume(volumes), **scalars)
    assert norm(got) == norm(ref_two_ema(volumes, *lengths, ppo_of))


def test_volume_oscillator_constant_volume():
    got = run(VOLUME_OSC, None, bars_with_volume([250.0] * 15))
    assert norm(got) == norm([NaN] * 9 + [0.0] * 6)


# --- awesome oscillator ---

SQUARES = [float(k * k) for k in range(50)]


@pytest.mark.parametrize(
    "src,scalars,lengths",
    [
        (SQUARES, {}, (5, 34)),
        (SQUARES, {"_5039_slow_length": None, "_5040_fast_length": None}, (5, 34)),
        (WAVE, {"_5039_slow_length": 3, "_5040_fast_length": 8}, (3, 8)),
        (WAVE[:15] + [NaN] + WAVE[15:30], {"_5039_slow_length": 2, "_5040_fast_length": 4}, (2, 4)),
        (WAVE[:10], {"_5039_slow_length": 0, "_5040_fast_length": -1}, (0, -1)),
    ],
    ids=["squares, default", "squares, None", "wave", "NaN input", "zero and negative"],
)
def test_awesome_oscillator(src, scalars, lengths):
    assert norm(run(AWESOME, src, **scalars)) == norm(ref_awesome(src, *lengths))


def test_awesome_oscillator_of_squares_is_minus_29():
    got = run(AWESOME, SQUARES)
    assert norm(got[:34]) == norm([NaN] * 34)
    assert got[34:] == pytest.approx([-29.0] * 16, rel=1e-12)


def test_awesome_oscillator_of_a_line_is_zero():
    got = run(AWESOME, [3.0 * k + 1.0 for k in range(40)])
    assert got[34:] == pytest.approx([0.0] * 6, abs=1e-12)


def test_awesome_oscillator_swapped_lengths_negate():
    default = run(AWESOME, SQUARES)
    swapped = run(AWESOME, SQUARES, _5039_slow_length=34, _5040_fast_length=5)
    assert norm(swapped) == norm([-v for v in default])


# --- Coppock curve ---

POWERS = [2.0**k for k in range(40)]


def test_coppock_curve_of_powers_of_two():
    got = run(COPPOCK, POWERS)
    exact = 100.0 * (2.0**14 - 1.0) + 100.0 * (2.0**11 - 1.0)
    assert norm(got) == norm([NaN] * 23 + [exact] * 17)


@pytest.mark.parametrize(
    "src,scalars,lengths",
    [
        (WAVE, {}, (10, 14, 11)),
        (WAVE, {"_5090_wma_length": None, "_5091_long_roc_length": None, "_5092_short_roc_length": None}, (10, 14, 11)),
        (WAVE, {"_5090_wma_length": 3, "_5091_long_roc_length": 4, "_5092_short_roc_length": 2}, (3, 4, 2)),
        (WAVE[:12] + [NaN] + WAVE[12:30], {"_5090_wma_length": 2, "_5091_long_roc_length": 3, "_5092_short_roc_length": 1}, (2, 3, 1)),
        (WAVE[:10], {"_5090_wma_length": 0}, (0, 14, 11)),
        (WAVE[:10], {"_5090_wma_length": 2, "_5091_long_roc_length": -1, "_5092_short_roc_length": 2**63 - 1}, (2, -1, 2**63 - 1)),
    ],
    ids=["default", "None", "small", "NaN input", "wma length 0", "negative and huge"],
)
def test_coppock_curve(src, scalars, lengths):
    assert norm(run(COPPOCK, src, **scalars)) == norm(ref_coppock(src, *lengths))


def test_coppock_curve_wma_length_zero_is_nan():
    assert norm(run(COPPOCK, POWERS, _5090_wma_length=0)) == norm([NaN] * len(POWERS))
