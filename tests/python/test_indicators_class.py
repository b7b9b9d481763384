"""The uniform indicator class: one step per next on the bar under the cursor, and collect over the remaining
bars with list inputs read at each bar's absolute index."""
import inspect
import math

import pytest

import _lib
from indicator_refs import NaN, ctx_over, norm, run, wave_rows
from kelvane_core import Ctx, Ohlcv, OhlcvBar

SMA = _lib.Incr_fn_sma_a116cc
CUM = _lib.Incr_fn_cum_c15799
BARSSINCE = _lib.Incr_fn_barssince_9ddc0d
CROSSOVER = _lib.Incr_fn_crossover_6b13f4
TR = _lib.Incr_fn_tr_73a268

ROWS = wave_rows(8)


def ctx_of(count=len(ROWS)):
    return ctx_over(ROWS[:count])


def test_collect_without_inputs_takes_nan_for_every_bar():
    assert norm(CUM(ctx_of()).collect()) == norm([NaN] * len(ROWS))
    assert norm(SMA(ctx_of()).collect(_4995_length=1)) == norm([NaN] * len(ROWS))


@pytest.mark.parametrize(
    "src,expected",
    [
        ([1.0, 2.0], [1.0, 3.0] + [NaN] * 6),
        ([float(i) for i in range(12)], [0.0, 1.0, 3.0, 6.0, 10.0, 15.0, 21.0, 28.0]),
    ],
    ids=["shorter list", "longer list"],
)
def test_collect_list_lengths(src, expected):
    assert norm(CUM(ctx_of()).collect(src)) == norm(expected)


def test_collect_condition_list_past_its_end_is_na():
    assert BARSSINCE(ctx_of(5)).collect([False, True]) == [1, 0, 1, 2, 3]


def test_collect_reads_lists_at_the_bar_index():
    ctx = ctx_of()
    for _ in range(5):
        ctx.next()
    assert ctx.bar_index == 4
    src = [float(10 * i) for i in range(len(ROWS))]
    assert CUM(ctx).collect(src) == [50.0, 50.0 + 60.0, (50.0 + 60.0) + 70.0]
    assert BARSSINCE(ctx_of()).collect([True] * 8) == [0] * 8
    ctx = ctx_of()
    for _ in range(6):
        ctx.next()
    assert BARSSINCE(ctx).collect([False] * 6 + [True, False]) == [0, 1]


def test_collect_leaves_the_shared_cursor_on_the_last_bar():
    ctx = ctx_of()
    first, second = CUM(ctx), SMA(ctx.ref())
    assert len(first.collect([1.0] * 8)) == 8
    assert ctx.bar_index == 7 and ctx.is_initialized
    assert second.collect([1.0] * 8) == []
    assert first.collect([1.0] * 8) == []


def test_next_on_a_fresh_cursor_computes_bar_0_and_collect_computes_it_again():
    ctx = ctx_of(3)
    cum = CUM(ctx)
    assert cum.next(1.0) == 1.0
    assert ctx.is_initialized is False and ctx.bar_index == 0
    assert cum.collect([10.0, 20.0, 30.0]) == [11.0, 31.0, 61.0]
    # A bar stepped twice is recorded twice: the second step sees it as its own previous bar.
    ctx = Ctx(Ohlcv.from_bars([OhlcvBar(open=5.0, high=2.0, low=1.0, close=5.0, volume=1.0)] * 2))
    tr = TR(ctx)
    assert math.isnan(tr.next(False))
    assert tr.next(False) == max(max(2.0 - 1.0, abs(2.0 - 5.0)), abs(1.0 - 5.0))


def test_next_never_moves_the_cursor():
    ctx = ctx_of()
    ctx.next()
    ctx.next()
    sma = SMA(ctx)
    assert norm([sma.next(x, 2) for x in (1.0, 3.0, 5.0)]) == norm([NaN, 2.0, 4.0])
    assert ctx.bar_index == 1


def test_an_empty_store():
    ctx = Ctx(Ohlcv.from_bars([]))
    ind = SMA(ctx)
    with pytest.raises(Exception):
        ind.next(1.0)
    assert ind.collect([1.0]) == []
    assert ctx.is_initialized is False


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda i: i.next(None), "argument '_4994_src': "),
        (lambda i: i.collect(None), "argument '_4994_src': "),
        (lambda i: i.collect("123"), "argument '_4994_src': Can't extract `str` to `Vec`"),
        (lambda i: i.next(1.0, 2.0), "argument '_4995_length': "),
        (lambda i: i.collect([1.0], 2.0), "argument '_4995_length': "),
    ],
    ids=["next None src", "collect None src", "collect str src", "next float length", "collect float length"],
)
def test_argument_errors_name_the_parameter_and_change_nothing(call, message):
    ctx = ctx_of(3)
    ind = SMA(ctx)
    with pytest.raises(TypeError) as info:
        call(ind)
    assert str(info.value).startswith(message)
    assert ctx.is_initialized is False
    assert ind.collect([1.0, 2.0, 3.0], 1) == [1.0, 2.0, 3.0]


@pytest.mark.parametrize("kwargs", [{}, {"_4995_length": None}, {"_4995_length": 14}], ids=["omitted", "None", "14"])
def test_length_none_and_omitted_agree(kwargs):
    src = [float(i % 5) for i in range(20)]
    rows = wave_rows(20)
    got = SMA(ctx_over(rows)).collect(src, **kwargs)
    assert norm(got) == norm([NaN] * 13 + [sum(src[i - 13 : i + 1]) / 14.0 for i in range(13, 20)])


def test_a_condition_takes_booleans_none_and_nothing_else():
    ctx = ctx_of(3)
    ind = BARSSINCE(ctx)
    assert ind.next(True) == 0 and ind.next(None) == 1 and ind.next() == 2
    with pytest.raises(TypeError, match="argument '_4966_condition'"):
        ind.next(1)
    with pytest.raises(TypeError, match="argument '_4966_condition'"):
        ind.collect([True, 0])


def test_crossings_read_both_lists_at_the_bar_index():
    ctx = ctx_of(4)
    ctx.next()
    assert CROSSOVER(ctx).collect([0.0, 0.0, 2.0, 2.0], [1.0, 1.0, 1.0]) == [False, True, None]


# The default of every optional parameter, as each indicator documents it; None: a length without a default.
DEFAULTS = {
    "Incr_fn_roc_76cd15": {"_4969_length": 14},
    "Incr_fn_highestbars_e727ec": {"_4981_length": 14},
    "Incr_fn_lowestbars_1bbdae": {"_4984_length": 14},
    "Incr_fn_highest_598164": {"_4987_length": 14},
    "Incr_fn_lowest_0d3a0e": {"_4990_length": 14},
    "Incr_fn_sma_a116cc": {"_4995_length": 14},
    "Incr_fn_ema_67936f": {"_4998_length": 14},
    "Incr_fn_rma_c2c131": {"_5001_length": 14},
    "Incr_fn_wma_1f72e3": {"_5004_length": 14},
    "Incr_fn_lwma_ce8f3d": {"_5007_length": 14},
    "Incr_fn_hma_64a46f": {"_5010_length": 14},
    "Incr_fn_vwma_52a80c": {"_5013_length": 14},
    "Incr_fn_dev_6814e9": {"_5016_length": 14},
    "Incr_fn_tr_73a268": {"_5018_handle_na": True},
    "Incr_fn_atr_1bb532": {"_5020_length": 14},
    "Incr_fn_rsi_04f4cd": {"_5023_length": 14},
    "Incr_fn_cci_1931a7": {"_5026_length": 14},
    "Incr_fn_stdev_453d70": {"_5029_length": None, "_5030_biased": True},
    "Incr_fn_aroon_12c203": {"_5032_length": 14},
    "Incr_fn_supertrend_544717": {"_5036_atr_period": None},
    "Incr_fn_awesome_oscillator_94ccf6": {"_5039_slow_length": 5, "_5040_fast_length": 34},
    "Incr_fn_bollinger_bands_pct_b_122e55": {"_5046_length": 20, "_5047_mult": 2.0},
    "Incr_fn_bollinger_bands_width_077f67": {"_5055_length": 20, "_5056_mult": 2.0},
    "Incr_fn_bollinger_bands_30e557": {"_5064_length": 20, "_5065_mult": 2.0},
    "Incr_fn_chaikin_money_flow_130da8": {"_5071_length": 20},
    "Incr_fn_chande_kroll_stop_0ff120": {"_5076_atr_length": 10, "_5077_atr_coeff": 1.0, "_5078_stop_length": 9},
    "Incr_fn_choppiness_index_cd04d9": {"_5087_length": 14},
    "Incr_fn_coppock_curve_4ac932": {"_5090_wma_length": 10, "_5091_long_roc_length": 14,
                                     "_5092_short_roc_length": 11},
    "Incr_fn_donchian_channel_f0f4de": {"_5095_length": 20},
    "Incr_fn_macd_544e58": {"_5101_short_length": 12, "_5102_long_length": 26},
    "Incr_fn_price_oscillator_24cd8b": {"_5106_short_length": 12, "_5107_long_length": 26},
    "Incr_fn_relative_vigor_index_c30368": {"_5112_length": 14},
    "Incr_fn_relative_volatility_index_5833ee": {"_5115_length": 14},
    "Incr_fn_ultimate_oscillator_b53ab4": {"_5125_fast_length": 7, "_5126_medium_length": 14,
                                           "_5127_slow_length": 28},
    "Incr_fn_volume_oscillator_96ddad": {"_5137_short_length": 5, "_5138_long_length": 10},
    "Incr_fn_vortex_indicator_5c6ac1": {"_5143_length": 14},
    "Incr_fn_williams_pct_r_39694b": {"_5151_length": 14},
}
LONG_ROWS = wave_rows(80)


def per_bar_inputs(cls):
    """A list per series or condition parameter, and the plain float, as positional arguments."""
    out = []
    for k, name in enumerate(inspect.signature(cls.collect).parameters):
        if name.endswith(("src", "source1", "source2")):
            out.append([r[3] + k for r in LONG_ROWS])
        elif name.endswith("condition"):
            out.append([i % 4 == 0 for i in range(len(LONG_ROWS))])
    return out


@pytest.mark.parametrize("name,param", [(n, p) for n, d in DEFAULTS.items() for p in d])
def test_an_optional_argument_left_out_is_none_and_its_default(name, param):
    cls = getattr(_lib, name)
    series = per_bar_inputs(cls)
    plain = {"_5035_factor": 3.0} if name == "Incr_fn_supertrend_544717" else {}
    left_out = norm(run(cls, LONG_ROWS, *series, **plain))
    assert norm(run(cls, LONG_ROWS, *series, **plain, **{param: None})) == left_out
    default = DEFAULTS[name][param]
    if default is not None:
        assert norm(run(cls, LONG_ROWS, *series, **plain, **{param: default})) == left_out


def test_every_optional_parameter_has_its_default_listed():
    """The parameters whose signature shows "=None" are those of the table, and the condition (None is na)."""
    optional = {name: [p.name for p in inspect.signature(getattr(_lib, name).next).parameters.values()
                       if p.default is None and not p.name.endswith("condition")]
                for name in _lib.__all__[1:]}
    assert {n: ps for n, ps in optional.items() if ps} == {n: list(d) for n, d in DEFAULTS.items()}
