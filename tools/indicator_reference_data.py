"""The words of docs/indicators.md. The generator takes the names, parameters, defaults and
result kinds from the build and the C++ table; everything a person wrote lives here, keyed by
the indicator's name in src/lib/indicators.def (and by function or member name for the
metrics). A class without an entry, or an entry whose parameters differ from the class's,
stops the generator.

An indicator's entry:
  title       its common name
  what        what it computes, in a sentence or two
  params      one (name without its number, readable name, meaning[, when omitted]) per
              parameter, in order; the fourth element replaces the generic "when omitted"
  fields      the names of a tuple result's elements, in order
  result      a remark on the result (optional)
  first       the first bar with a value, as an expression in the parameter names
  first_note  a remark on that bar (optional)
  bounded     True when `first` is the latest such bar rather than the exact one
  example     values for parameters whose omission gives no value at all
  nan         how NaN inputs enter
  flat        what a flat source (equal values over the window) gives, for the indicators where
              the rounding residue of a running mean shows (optional)
  nan_bars    the bars, counted from a single NaN input, whose result is NaN, as an expression
              (None where it depends on the data); the NaN goes into the first series input,
              or into the bar field `nan_field` for indicators without one
  deviation   the kind of deviation: "population", "sample" or "mean absolute", with a remark
The tests check `first`, `nan_bars` and `deviation` against the build, and each `flat` remark
with constants and flat stretches of their own.
"""

INTRO = """\
Every indicator of `_lib` is a class `Incr_fn_<name>_<6 hex digits>` bound to a bar cursor:
`Incr_fn_sma_a116cc(ctx)` takes a `kelvane_core.Ctx`. `next(...)` computes the bar under the
cursor and leaves the cursor where it is; `collect(...)` advances the cursor over every
remaining bar and returns the list of their results. The cursor is shared: every indicator,
`Ctx` copy made by `ref()` and `Backtest` on it sees it move.

- **Parameters** are positional or keyword, under the names shown (their number prefix is part
  of the name). The tables give each one a readable name and its value when it is omitted.
- **A series parameter** (source) takes a float in `next` and a sequence of floats in
  `collect`. Omitted, it is NaN on every bar; `None` is refused. `collect` reads the element
  at the bar's absolute index in the store (on a cursor at bar 4 it starts with element 5),
  and NaN past the end of the sequence.
- **Lengths, factors and flags** take `None` or an omitted argument as their default. They
  are read once per call and are never range-checked: zero and negative lengths run through
  the formulas, which mostly give NaN (only `hma` refuses a negative length). One factor is a
  plain float instead: `supertrend`'s `factor` refuses `None` (TypeError), and omitted it is
  NaN, which gives no bands: bar 0 gives (0.0, 1) and every later bar NaN.
- **Bars are counted from 0**, the first bar an object computes. "First value" is the first
  bar from which every result is a value (a number, or not `None`), over bars and inputs that
  hold no NaN.
- **An indicator keeps its whole history** and is never reset: call `next` once on every bar,
  also on bars whose value you do not need, and make a new object to start again.
- **A flat source** (the same value on every bar of a window) does not always give its value
  as the mean. A running sum adds the entering value and subtracts the leaving one, and keeps
  the rounding of every such step since the first bar, so the mean of equal values can differ
  from them by a residue of a few units in their last place, more after a long or wide-ranging
  history. Whether it comes out exact depends on the values, the length and the history: a
  source that is 1.0 or 100.0 from the first bar on gives the exact mean, a constant 7.1 over
  the default lengths does not, and a flat stretch after real data (even at 1.0 or 100.0)
  carries the residue of the history before it, whose sign and size that history decides. The
  "Flat source" lines say what the residue gives where it shows: `stdev` counts a deviation of
  at most 1e-10 as 0, while the mean deviation of `dev` and `cci` has no such rule.
- NaN is the missing value of a float. Unless an entry says otherwise, a NaN operand makes a
  result NaN and a division by zero gives an infinity (or NaN for 0 / 0).
"""

EXAMPLE = """\
import kelvane_core as kc
import _lib

closes = [100.0, 101.5, 99.0, 102.0, 103.5, 104.0]
bars = [kc.OhlcvBar(open=c, high=c + 1.0, low=c - 1.0, close=c, volume=10.0) for c in closes]
ctx = kc.Ctx(kc.Ohlcv.from_bars(bars))
print(_lib.Incr_fn_sma_a116cc(ctx).collect(closes, _4995_length=3))  # NaN, NaN, then the means
"""

FAMILIES = {
    "averages": "Simple and exponential averages",
    "weighted": "Weighted averages",
    "change": "Change and accumulation",
    "extremes": "Highest and lowest",
    "crossings": "Crossings and bar counting",
    "range_position": "Range position",
    "volume_flow": "Volume flow",
    "deviation": "True range and deviation",
    "bands": "Bollinger bands and commodity channel index",
    "stops": "Volatility stops",
    "oscillators": "Moving-average oscillators",
    "vigor": "Range and vigor oscillators",
}

SRC = ("src", "source", "the value of each bar, such as the close")
LENGTH = ("length", "length", "the number of bars in the window")
SHORT_LONG = [("short_length", "short length", "the fast average's length"),
              ("long_length", "long length", "the slow average's length")]
MULT = ("mult", "multiplier", "how many standard deviations the bands lie from the average")
CROSSING = [("source1", "first source", "the series that crosses"),
            ("source2", "second source", "the series it crosses")]
IN_WINDOW_NAN = "NaN while a NaN source is in the window: `length` bars from the NaN on."
CROSS_NAN = "`None` when either current value is NaN; a NaN value one bar back gives `False`."
NO_BAR_BEFORE = "Bar 0 gives `False`: there is no bar before it."
EMA_NAN = ("A NaN source gives NaN on its bar. The next bar restarts from the seed's old window sum "
           "(kept from the bars that seeded the average), not from the last value; during a run of NaN "
           "inputs the results alternate between NaN and numbers from that old sum.")

INDICATORS = {
    # Simple and exponential averages
    "swma": dict(
        title="Symmetrically weighted moving average",
        what="The average of the last four source values with weights 1, 2, 2, 1 (oldest first).",
        params=[SRC],
        first="3",
        nan="A NaN source makes the four results whose window holds it NaN.",
        nan_bars="range(4)",
    ),
    "sma": dict(
        title="Simple moving average",
        what="The mean of the last `length` source values, kept as a running sum.",
        params=[SRC, LENGTH],
        first="length - 1",
        nan="The result waits for `length` numbers since the object was made; after that a NaN source "
            "counts as 0 in the sum, so it lowers the average instead of making it NaN. An infinity that "
            "leaves the window makes every later result NaN.",
        nan_bars="set()",
    ),
    "ema": dict(
        title="Exponential moving average",
        what="Exponential smoothing with factor 2 / (`length` + 1), seeded by the simple average of the "
             "first `length` values.",
        params=[SRC, LENGTH],
        first="length - 1",
        nan=EMA_NAN,
        nan_bars="{0}",
    ),
    "rma": dict(
        title="Running (Wilder's) moving average",
        what="Exponential smoothing with factor 1 / `length`, seeded by the simple average of the first "
             "`length` values.",
        params=[SRC, LENGTH],
        first="length - 1",
        nan=EMA_NAN,
        nan_bars="{0}",
    ),
    # Weighted averages
    "wma": dict(
        title="Weighted moving average",
        what="The linearly weighted average of the last `length` values: the newest weighs `length`, the "
             "oldest 1.",
        params=[SRC, LENGTH],
        first="length - 1",
        nan=IN_WINDOW_NAN,
        nan_bars="range(length)",
    ),
    "lwma": dict(
        title="Linearly weighted moving average",
        what="The same values as `wma`, under a second name.",
        params=[SRC, LENGTH],
        first="length - 1",
        nan="As `wma`: NaN while a NaN source is in the window.",
        nan_bars="range(length)",
    ),
    "hma": dict(
        title="Hull moving average",
        what="The weighted average over ⌊√`length`⌋ bars of 2 × wma(`length` / 2) − wma(`length`), with "
             "`length` / 2 rounded down.",
        params=[SRC, LENGTH],
        first="length + isqrt(length) - 2",
        first_note="Lengths 0 and 1 never give a value; a negative length raises ValueError.",
        nan="A NaN source makes `length` + ⌊√`length`⌋ − 1 results NaN, from its own bar on.",
        nan_bars="range(length + isqrt(length) - 1)",
    ),
    "vwma": dict(
        title="Volume-weighted moving average",
        what="The simple average of source × volume over `length` bars divided by the simple average of "
             "the volume.",
        params=[SRC, LENGTH],
        first="length - 1",
        nan="Each of the two sums waits for `length` numbers, then counts a NaN (source × volume, or "
            "volume) as 0, as `sma` does: no NaN result after the start.",
        nan_bars="set()",
    ),
    # Change and accumulation
    "change": dict(
        title="Change",
        what="The source minus its value one bar back.",
        params=[SRC],
        first="1",
        nan="A NaN source makes its own bar and the next NaN.",
        nan_bars="{0, 1}",
    ),
    "roc": dict(
        title="Rate of change",
        what="The change over `length` bars in percent: 100 × (x − x[`length`]) / x[`length`], the "
             "multiplication first.",
        params=[SRC, ("length", "length", "how many bars back the source is compared")],
        first="length",
        nan="A NaN source gives NaN on its own bar and `length` bars later. A zero past value gives an "
            "infinity, or NaN when the current value is 0 too.",
        nan_bars="{0, length}",
    ),
    "cum": dict(
        title="Cumulative sum",
        what="The running total of the source.",
        params=[SRC],
        first="0",
        nan="A NaN source makes that bar NaN and throws the total away: the next number starts a new "
            "total from itself.",
        nan_bars="{0}",
    ),
    # Highest and lowest
    "highestbars": dict(
        title="Offset of the highest value",
        what="How far back the highest source value of the window lies, as 0 or a negative number (−3: "
             "three bars back). The window is the current bar and the `length` − 1 before it; a tie goes "
             "to the oldest bar.",
        params=[SRC, LENGTH],
        result="`None` during the first `length` − 1 bars. With `length` 1 the result is always 0; with "
               "`length` 0 or below only the previous bar is compared, with no warm-up.",
        first="length - 1",
        nan="NaN values in the window are skipped; a NaN current value gives 0.",
        nan_bars="set()",
    ),
    "lowestbars": dict(
        title="Offset of the lowest value",
        what="As `highestbars`, for the lowest value of the window.",
        params=[SRC, LENGTH],
        result="`None` during the first `length` − 1 bars, as `highestbars`.",
        first="length - 1",
        nan="NaN values in the window are skipped; a NaN current value gives 0.",
        nan_bars="set()",
    ),
    "highest": dict(
        title="Highest value",
        what="The highest source value of the current bar and the `length` − 1 before it.",
        params=[SRC, LENGTH],
        first="length - 1",
        nan="Older NaN values are skipped, but a NaN current value gives NaN, whatever the window holds.",
        nan_bars="{0}",
    ),
    "lowest": dict(
        title="Lowest value",
        what="The lowest source value of the current bar and the `length` − 1 before it.",
        params=[SRC, LENGTH],
        first="length - 1",
        nan="Older NaN values are skipped, but a NaN current value gives NaN, whatever the window holds.",
        nan_bars="{0}",
    ),
    # Crossings and bar counting
    "crossover": dict(
        title="Cross over",
        what="`True` when the first source rises above the second: now first > second, one bar back "
             "first ≤ second.",
        params=CROSSING,
        first="0",
        first_note=NO_BAR_BEFORE,
        nan=CROSS_NAN,
        nan_bars="{0}",
    ),
    "crossunder": dict(
        title="Cross under",
        what="`True` when the first source falls below the second: now first < second, one bar back "
             "first ≥ second.",
        params=CROSSING,
        first="0",
        first_note=NO_BAR_BEFORE,
        nan=CROSS_NAN,
        nan_bars="{0}",
    ),
    "cross": dict(
        title="Cross",
        what="`True` when the two sources swap sides, strictly on both bars: leaving an equality is no "
             "cross here, unlike `crossover` and `crossunder`.",
        params=[("source1", "first source", "one series"), ("source2", "second source", "the other series")],
        first="0",
        first_note=NO_BAR_BEFORE,
        nan=CROSS_NAN,
        nan_bars="{0}",
    ),
    "barssince": dict(
        title="Bars since",
        what="The number of bars since the condition was last true: 0 on a true bar, one more on every "
             "other bar; before the first true bar, the bars since the object was made (1 on bar 0).",
        params=[("condition", "condition", "`True`, `False` or `None` per bar (`collect`: a sequence of them)",
                 "`None` on every bar: 1, 2, 3, …")],
        result="Never `None`.",
        first="0",
        nan="`None` counts as `False`.",
    ),
    # Range position
    "aroon": dict(
        title="Aroon",
        what="How recent the highest high and the lowest low of the current bar and the `length` before "
             "it are, in whole percent: 100 when the extreme is on this bar, 0 when it is `length` bars "
             "back (truncated, not rounded: 3 bars back with `length` 14 is 78.0). A tie goes to the oldest "
             "bar, as in `highestbars`: highs of 5, 5, 1, 1, 1 with `length` 4 give an up line of 0.0. "
             "TA-Lib's Aroon takes the newest and gives 25.0 there.",
        params=[("length", "length", "the bars before the current one that the window holds")],
        fields=("up", "down"),
        first="length",
        first_note="Length 0 never gives a value.",
        nan="Older NaN highs and lows are skipped; a NaN current high gives an up line of 100 (and a NaN "
            "current low a down line of 100).",
        nan_field="high",
        nan_bars="set()",
    ),
    "donchian_channel": dict(
        title="Donchian channel",
        what="The highest high and the lowest low of the last `length` bars and their midpoint.",
        params=[("src", "source", "accepted and recorded, but not read", "NaN; the channel does not depend on it"),
                LENGTH],
        fields=("upper", "lower", "middle"),
        first="length - 1",
        nan="The source is not read. Older NaN highs and lows are skipped; a NaN current high makes "
            "`upper` and `middle` NaN on that bar (a NaN low likewise `lower` and `middle`).",
        nan_bars="set()",
    ),
    "williams_pct_r": dict(
        title="Williams %R",
        what="Where the source lies in the range of the last `length` bars: 100 × (source − highest "
             "high) / (highest high − lowest low), from −100 (at the low) to 0 (at the high).",
        params=[("src", "source", "the value placed in the range, such as the close",
                 "NaN: every result is NaN"), LENGTH],
        first="length - 1",
        nan="A NaN source, or a NaN current high or low, makes that bar NaN; older NaN highs and lows are "
            "skipped.",
        nan_bars="{0}",
    ),
    # Volume flow
    "accdist": dict(
        title="Accumulation/distribution line",
        what="The running total of the volume weighted by where the bar closes in its range: "
             "((close − low) − (high − close)) / (high − low) × volume.",
        params=[],
        first="0",
        nan="A bar whose weight is NaN (a NaN high, low, close or volume, or a flat bar with the close on "
            "it) adds 0. A flat bar with the close off it and a nonzero volume adds an infinity.",
        nan_field="close",
        nan_bars="set()",
    ),
    "chaikin_money_flow": dict(
        title="Chaikin money flow",
        what="The sum over `length` bars of the money-flow volume, ((2 × close − low) − high) / (high − "
             "low) × volume, divided by the sum of the volume.",
        params=[LENGTH],
        first="length - 1",
        nan="A flat bar (high = low) counts as 0 money flow, even with a NaN close or volume. Both sums "
            "wait for `length` numbers and then count a NaN as 0: no NaN result after the start.",
        nan_field="high",
        nan_bars="set()",
    ),
    "balance_of_power": dict(
        title="Balance of power",
        what="The bar's body over its range: (close − open) / (high − low).",
        params=[],
        first="0",
        nan="A NaN open, high, low or close makes that bar NaN; a flat bar gives an infinity, or NaN when "
            "the close equals the open.",
        nan_field="open",
        nan_bars="{0}",
    ),
    # True range and deviation
    "tr": dict(
        title="True range",
        what="max(high − low, |high − previous close|, |low − previous close|).",
        params=[("handle_na", "handle NaN", "without a previous bar, or with a NaN previous high, low or close, "
                 "give high − low (`True`) or NaN (`False`)")],
        first="0",
        nan="A NaN high or low makes that bar NaN; a NaN close enters on the next bar only, which then "
            "falls back as `handle_na` says.",
        nan_field="high",
        nan_bars="{0}",
    ),
    "atr": dict(
        title="Average true range",
        what="The true range smoothed as `rma`: factor 1 / `length`, seeded by the mean of the first "
             "`length` true ranges. The true range of bar 0 is high − low.",
        params=[LENGTH],
        first="length - 1",
        nan="A NaN high or low makes that bar NaN; the next bar restarts from the seed's old sum, as "
            "`rma` does. A NaN close changes only the next bar's true range, which falls back to "
            "high − low.",
        nan_field="high",
        nan_bars="{0}",
    ),
    "dev": dict(
        title="Mean absolute deviation",
        what="The mean distance of the last `length` values from their mean.",
        params=[SRC, LENGTH],
        first="length - 1",
        flat="0.0 only where the mean comes out exact (a source that is 1.0 from the first bar); otherwise the mean's residue "
             "itself, such as 8.9e-16 for a constant 7.1: no deviation is counted as 0.",
        nan=IN_WINDOW_NAN,
        nan_bars="range(length)",
        deviation=("mean absolute", "divided by `length`"),
    ),
    "stdev": dict(
        title="Standard deviation",
        what="The standard deviation of the last `length` values around their mean; a deviation of at "
             "most 1e-10 counts as 0.",
        params=[SRC, ("length", "length", "the number of bars in the window", "no window: every result is NaN"),
                ("biased", "population deviation", "divide by `length` (`True`) or by `length` − 1 (`False`)")],
        first="length - 1",
        flat="0.0 while the mean's residue is at most 1e-10, as for a constant 7.1 or 0.1, or flat bars "
             "at 102.73 after real data. The residue grows with the size of the values and the length of "
             "the history, and for values in the tens of thousands and above it can pass 1e-10: a "
             "constant 1,234,567.1 gives 2.3e-10.",
        example={"length": 20},
        nan=IN_WINDOW_NAN,
        nan_bars="range(length)",
        deviation=("population", "by default; `biased=False` gives the sample deviation"),
    ),
    # Bollinger bands and commodity channel index
    "bollinger_bands": dict(
        title="Bollinger bands",
        what="The simple average of the last `length` values plus and minus `mult` standard deviations.",
        params=[SRC, LENGTH, MULT],
        fields=("upper", "lower"),
        result="No middle band: it is the `sma` of the same source and length.",
        first="length - 1",
        nan=IN_WINDOW_NAN,
        nan_bars="range(length)",
        deviation=("population", "divided by `length`, deviations of at most 1e-10 counted as 0"),
    ),
    "bollinger_bands_width": dict(
        title="Bollinger band width",
        what="The distance between the bands in percent of the average: ((upper − lower) / average) × 100.",
        params=[SRC, LENGTH, MULT],
        first="length - 1",
        nan=IN_WINDOW_NAN,
        nan_bars="range(length)",
        deviation=("population", "as `bollinger_bands`"),
    ),
    "bollinger_bands_pct_b": dict(
        title="Bollinger %B",
        what="Where the source lies between the bands: (source − lower) / (upper − lower), 0 at the lower "
             "band and 1 at the upper.",
        params=[SRC, LENGTH, MULT],
        first="length - 1",
        flat="The bands meet (the `stdev` is 0), so the result is (source − mean) / 0: NaN where the mean "
             "comes out exact (a source that is 1.0 or 100.0 from the first bar), otherwise an infinity with "
             "the residue's sign: "
             "inf for a constant 7.1, −inf for a constant 0.1, either one for flat bars after real data "
             "(inf for 30 bars at 102.73 after the walk of the reference's test). "
             "Where the residue passes `stdev`'s 1e-10 the bands stay apart and the result is a number: "
             "0.25 for a constant 1,234,567.1.",
        nan=IN_WINDOW_NAN,
        nan_bars="range(length)",
        deviation=("population", "as `bollinger_bands`"),
    ),
    "cci": dict(
        title="Commodity channel index",
        what="(source − simple average) / (0.015 × mean absolute deviation), over the last `length` values.",
        params=[SRC, LENGTH],
        first="length - 1",
        flat="No value (0 / 0) only where the mean comes out exact, as for a source that is 1.0 or 100.0 "
             "from the first bar. "
             "Otherwise every deviation in the window is the mean's residue, and the result is ±66.67 "
             "(1 / 0.015, with the sign of source − mean): 66.67 for a constant 7.1. After real data the "
             "history decides: flat bars there give NaN, 66.67 or −66.67 (−66.67 for 30 bars at 102.73 "
             "after the walk of the reference's test).",
        nan=IN_WINDOW_NAN,
        nan_bars="range(length)",
        deviation=("mean absolute", "divided by `length`"),
    ),
    # Volatility stops
    "supertrend": dict(
        title="Supertrend",
        what="Bands at the source ± `factor` × ATR(`atr_period`) that only tighten while the trend holds "
             "(the lower band rises, the upper falls, until the previous close breaks through). The "
             "result is the lower band in an up trend and the upper band in a down trend.",
        params=[("src", "source", "the centre of the bands, such as (high + low) / 2"),
                ("factor", "factor", "the band distance in ATRs",
                 "NaN (`None` refused): no bands; after bar 0 the values are NaN or a meaningless 0.0"),
                ("atr_period", "ATR period", "the length of the average true range",
                 "none: no ATR; after bar 0 every value is NaN")],
        fields=("supertrend", "direction"),
        result="The direction is an int: −1 in an up trend (the value is the lower band), 1 in a down "
               "trend (the upper band); never `None`.",
        first="atr_period - 1",
        first_note="Before it, for a positive source, bar 0 gives (0.0, 1), since the bands start from 0.0, "
                   "and the bars up to `atr_period` − 2 give (NaN, 1).",
        example={"factor": 3.0, "atr_period": 10},
        nan="A NaN source makes both new bands NaN: each band keeps its previous value unless the previous "
            "close lies beyond it, and then becomes NaN. A NaN close keeps the direction of the bar "
            "before.",
    ),
    "chande_kroll_stop": dict(
        title="Chande Kroll stop",
        what="First stops at the highest high − `atr_coeff` × ATR and the lowest low + `atr_coeff` × ATR, "
             "both over `atr_length` bars; the result is the highest first high stop and the lowest first "
             "low stop of the last `stop_length` bars.",
        params=[("atr_length", "ATR length", "the window of the highest high, the lowest low and the ATR"),
                ("atr_coeff", "ATR coefficient", "the stop distance in ATRs"),
                ("stop_length", "stop length", "the window the first stops are searched over")],
        fields=("stop_short", "stop_long"),
        first="max(atr_length, stop_length) - 1",
        nan="A NaN current high or low makes that bar's stops NaN; NaN first stops of older bars are "
            "skipped.",
        nan_field="high",
        nan_bars="{0}",
    ),
    # Moving-average oscillators
    "rsi": dict(
        title="Relative strength index",
        what="100 − 100 / (1 + U / D), with U and D the `rma` (factor 1 / `length`) of the upward and the "
             "downward moves.",
        params=[SRC, LENGTH],
        first="length",
        first_note="Without any downward move the result is 100.",
        flat="A constant source never gives a value (0 / 0): the move between equal values is exactly 0, "
             "whatever the value. Flat bars after real data keep, to rounding, the result of the first "
             "flat bar: both averages then shrink by the same factor.",
        nan="A NaN source makes the moves of its bar and the next NaN: NaN on its own bar, then the "
            "averages restart from their seeds' old sums, as `rma` does.",
        nan_bars="{0}",
    ),
    "macd": dict(
        title="MACD line",
        what="The `ema` of `short_length` minus the `ema` of `long_length`.",
        params=[SRC, *SHORT_LONG],
        result="The MACD line only: no signal line and no histogram.",
        first="max(short_length, long_length) - 1",
        nan="As `ema`, in both averages: " + EMA_NAN[0].lower() + EMA_NAN[1:],
        nan_bars="{0}",
    ),
    "price_oscillator": dict(
        title="Percentage price oscillator",
        what="100 × (short `ema` − long `ema`) / long `ema`.",
        params=[SRC, *SHORT_LONG],
        result="The oscillator line only: no signal line.",
        first="max(short_length, long_length) - 1",
        nan="As `macd`.",
        nan_bars="{0}",
    ),
    "volume_oscillator": dict(
        title="Volume oscillator",
        what="100 × (short `ema` − long `ema`) / long `ema`, over the bars' volume.",
        params=SHORT_LONG,
        first="max(short_length, long_length) - 1",
        nan="A NaN volume gives NaN on its bar, then the averages restart as `ema` does.",
        nan_field="volume",
        nan_bars="{0}",
    ),
    "awesome_oscillator": dict(
        title="Awesome oscillator, change",
        what="The change from the bar before of (mean of the last `fast_length` values − mean of the last "
             "`slow_length` values). The defaults give the 34-bar mean minus the 5-bar mean: the usual "
             "oscillator's negative, and its change, not its level.",
        params=[SRC, ("slow_length", "slow length", "the window subtracted (5 by default: the shorter one)"),
                ("fast_length", "fast length", "the window subtracted from (34 by default: the longer one)")],
        first="max(slow_length, fast_length)",
        nan="Both means count a NaN as 0 once their windows have filled, as `sma` does: no NaN result "
            "after the start.",
        nan_bars="set()",
    ),
    "coppock_curve": dict(
        title="Coppock curve",
        what="The weighted moving average over `wma_length` bars of the sum of two rates of change, over "
             "`long_roc_length` and `short_roc_length` bars.",
        params=[SRC, ("wma_length", "WMA length", "the window of the weighted average"),
                ("long_roc_length", "long ROC length", "the bars of the first rate of change"),
                ("short_roc_length", "short ROC length", "the bars of the second rate of change")],
        first="max(long_roc_length, short_roc_length) + wma_length - 1",
        nan="A NaN source makes the rate-of-change sum NaN on its own bar and `short_roc_length` and "
            "`long_roc_length` bars later; each of these keeps the result NaN for `wma_length` bars.",
        nan_bars="{k + j for k in (0, short_roc_length, long_roc_length) for j in range(wma_length)}",
    ),
    # Range and vigor oscillators
    "ultimate_oscillator": dict(
        title="Ultimate oscillator",
        what="100 × (4 × A_fast + 2 × A_medium + A_slow) / 7, where A_n is the sum over n bars of the buying "
             "pressure (close − min(low, previous close)) over the sum of the true range (max(high, "
             "previous close) − min(low, previous close)).",
        params=[("fast_length", "fast length", "the shortest window"),
                ("medium_length", "medium length", "the middle window"),
                ("slow_length", "slow length", "the longest window")],
        first="max(fast_length, medium_length, slow_length)",
        nan="A NaN high, low or close makes a buying pressure or true range NaN (a close on its own bar "
            "and the next), which the sums count as 0 once they have their numbers: no NaN result after "
            "the start.",
        nan_field="high",
        nan_bars="set()",
    ),
    "relative_vigor_index": dict(
        title="Relative vigor index",
        what="The sum over `length` bars of `swma`(close − open) over the sum of `swma`(high − low).",
        params=[LENGTH],
        result="The index line only: no signal line.",
        first="length + 2",
        nan="A NaN field makes four `swma` values NaN, which the sums count as 0 once they have their "
            "numbers: no NaN result after the start.",
        nan_field="close",
        nan_bars="set()",
    ),
    "relative_volatility_index": dict(
        title="Relative volatility index",
        what="100 × U / (U + D): U is the `ema` of the standard deviation over `length` bars on bars where "
             "the source rose (0 elsewhere), D likewise on bars where it fell or stayed; an unknown "
             "change counts for both.",
        params=[SRC, LENGTH],
        first="2 * length - 2",
        bounded=True,
        first_note="The bound is reached when the source moves one way only over the first bars (steadily "
                   "rising or falling); one that both rises and falls early gives a value sooner.",
        flat="A constant source never gives a value while its `stdev` is 0 (0 / 0), as for a constant 7.1 "
             "or 0.1; a constant 1,234,567.1, whose `stdev` is not 0, gives 0.0 (an unchanged source "
             "counts as falling). After real data, once the window holds flat bars only, both averages "
             "shrink by the same factor and the result keeps, to rounding, the value of the bar before.",
        nan="A NaN source makes the deviation NaN for `length` bars; the two averages take those as `ema` "
            "does, so results alternate between NaN and numbers for about `length` bars.",
        nan_bars=None,
        deviation=("population", "a factor that both averages share, so a sample deviation would give the "
                   "same index"),
    ),
    "vortex_indicator": dict(
        title="Vortex indicator",
        what="The sums over `length` bars of |high − previous low| and of |low − previous high|, each "
             "divided by the sum of the true range.",
        params=[LENGTH],
        fields=("plus", "minus"),
        first="length",
        nan="A NaN high or low enters the sums as 0: no NaN result after the start; a NaN close only "
            "makes the next bar's true range high − low. The true range is an ATR of length 1, so the bar "
            "after a NaN high or low carries the first bar's true range on top of its own.",
        nan_field="high",
        nan_bars="set()",
    ),
    "choppiness_index": dict(
        title="Choppiness index",
        what="100 × log10(sum of the true range over `length` bars / (highest high − lowest low)) / "
             "log10(`length`).",
        params=[LENGTH],
        first="length - 1",
        first_note="Length 1 divides by log10(1) = 0.",
        nan="A NaN current high or low makes that bar NaN. The true range is an ATR of length 1, so the "
            "bar after a NaN high or low carries the first bar's true range on top of its own.",
        nan_field="high",
        nan_bars="{0}",
    ),
}

METRICS_INTRO = """\
Module functions of `kelvane_core`. Each takes all its arguments, by position or keyword, and
returns a float. "NaN when x is 0" holds for 0.0 and −0.0; elsewhere a zero divisor gives an
infinity or NaN.
"""

# The metric functions of kelvane_core: formula and remark, then examples as (arguments, result)
# that the tests run.
METRICS = {
    "expectancy": ("(average win × pW + pL × average loss) / |average loss|",
                   "wins are the values > 0, less one smallest win when there are two or more; losses are all "
                   "other values (0, negative, NaN); pW and pL are their shares of the count (0 and 1 for an "
                   "empty list). No guard: no wins or no losses give NaN",
                   [(([10.0, -5.0],), 0.5), (([10.0, 20.0, -5.0],), 1.5), (([1.0, 2.0],), "nan"),
                    (([10.0, 0.0],), "inf")]),
    "expectancy_score": ("`expectancy` × `opportunity_bars`", "", [((1.5, 4.0), 6.0)]),
    "pnl": ("`qty` × (`current_price` − `entry_price`)", "a negative `qty` is a short position",
            [((-2.0, 100.0, 90.0), 20.0)]),
    "profit_factor": ("`gross_profit` / `gross_loss`", "NaN when `gross_loss` is 0",
                      [((150.0, 50.0), 3.0), ((150.0, 0.0), "nan")]),
    "long_net_profit_ratio": ("−`long_net_profit` / `short_net_profit`", "note the sign; NaN when "
                              "`short_net_profit` is 0", [((100.0, -50.0), 2.0), ((100.0, 0.0), "nan")]),
    "win_rate": ("`profitable_trades` / `total_trades`", "counts (non-negative ints); a fraction, NaN when "
                 "`total_trades` is 0", [((3, 4), 0.75), ((0, 0), "nan")]),
    "avg_trade": ("`net_profit` / `closed_trades`", "NaN when `closed_trades` is 0", [((100.0, 2), 50.0)]),
    "avg_winning_trade": ("`gross_profit` / `winning_trades`", "NaN when `winning_trades` is 0",
                          [((150.0, 0), "nan")]),
    "avg_losing_trade": ("`gross_loss` / `losing_trades`", "NaN when `losing_trades` is 0", [((50.0, 2), 25.0)]),
    "avg_win_loss_ratio": ("`avg_winning_trade` / `avg_losing_trade`", "NaN when `avg_losing_trade` is 0",
                           [((150.0, 50.0), 3.0)]),
    "sharpe_ratio": ("(`mean_returns` − `risk_free_rate`) / `std_returns`", "NaN when `std_returns` is 0; "
                     "nothing is annualised", [((0.01, 0.02, 0.0), 0.5), ((0.01, 0.0, 0.0), "nan")]),
    "sortino_ratio": ("(`mean_returns` − `risk_free_rate`) / `negative_returns_stdev`",
                      "NaN when `negative_returns_stdev` is 0; nothing is annualised", [((0.01, 0.02, 0.0), 0.5)]),
    "omega_ratio": ("(`positive_returns_sum` − `risk_free_rate`) / `negative_returns_sum`",
                    "the rate comes off the sum of the positive returns, and the sum of the negative returns is "
                    "taken as given (a negative sum gives a negative ratio); NaN when it is 0",
                    [((0.4, 0.2, 0.0), 2.0), ((0.4, 0.0, 0.0), "nan")]),
    "net_profit_pct": ("`net_profit` / `initial_capital`", "a fraction, not a percentage; no guard",
                       [((50.0, 1000.0), 0.05)]),
    "gross_profit_pct": ("`gross_profit` / `initial_capital`", "a fraction; no guard", [((50.0, 1000.0), 0.05)]),
    "gross_loss_pct": ("`gross_loss` / `initial_capital`", "a fraction; no guard", [((50.0, 1000.0), 0.05)]),
    "long_net_profit_pct": ("`long_net_profit` / `initial_capital`", "a fraction; no guard",
                            [((50.0, 0.0), "inf")]),
    "short_net_profit_pct": ("`short_net_profit` / `initial_capital`", "a fraction; no guard",
                             [((50.0, 1000.0), 0.05)]),
    "accuracy": ("(`tp_count` + `tn_count`) / (`tp_count` + `fp_count` + `fn_count` + `tn_count`)",
                 "floats; no guard", [((3.0, 1.0, 1.0, 5.0), 0.8), ((0.0, 0.0, 0.0, 0.0), "nan")]),
    "precision": ("`tp_count` / (`tp_count` + `fp_count`)", "no guard", [((0.0, 0.0), "nan"), ((1.0, -1.0), "inf")]),
    "recall": ("`tp_count` / (`tp_count` + `fn_count`)", "no guard", [((3.0, 1.0), 0.75)]),
    "f1": ("2 × `precision` × `recall` / (`precision` + `recall`)", "NaN when the sum is 0",
           [((0.5, 0.5), 0.5), ((0.5, -0.5), "nan")]),
}

BACKTEST_INTRO = """\
Read-only properties of `kelvane_core.Backtest`, and the methods `sharpe_ratio(rfr)` and
`sortino_ratio(rfr)`. Each reads the backtest as its last fill pass left it; a trade's pnl is
size × (exit or current price − entry price), the size signed.
"""

# The result members of Backtest: what each gives.
BACKTEST_NOT_RESULTS = {"ctx"}
BACKTEST = {
    "initial_capital": "the constructor's `initial_capital`",
    "process_orders_on_close": "the constructor's flag: orders fill at the bar's close instead of the next open",
    "equity": "the last element of `equity_list`, `initial_capital` before the first bar",
    "equity_list": "one element per bar stepped: `initial_capital` + `net_profit` + `open_profit`, the open trades "
                   "valued at that bar's close (NaN between the bar-open and the bar-close step while orders "
                   "fill at the close)",
    "net_equity": "the last element of `net_equity_list`: `initial_capital` + `net_profit`",
    "net_equity_list": "one element per bar stepped: `initial_capital` + `net_profit`, without the open trades",
    "pnl_list": "the pnl of every closed trade, in closing order",
    "open_profit": "the sum of the open trades' pnl, valued at the close of the bar of the last fill pass "
                   "(rounded to the instrument's `min_tick`)",
    "net_profit": "the sum of the closed trades' pnl",
    "net_profit_pct": "`net_profit` / `initial_capital`: a fraction, not a percentage",
    "gross_profit": "the sum of the winning closed trades' pnl (pnl > 0)",
    "gross_profit_pct": "`gross_profit` / `initial_capital`, a fraction",
    "gross_loss": "the sum of the other closed trades' |pnl|, a positive number; a trade with pnl 0 counts here",
    "gross_loss_pct": "`gross_loss` / `initial_capital`, a fraction",
    "win_rate": "winning trades / closed trades; NaN before a trade has closed",
    "profit_factor": "`gross_profit` / `gross_loss`; NaN when `gross_loss` is 0",
    "avg_trade": "`net_profit` / closed trades; NaN with none",
    "avg_winning_trade": "`gross_profit` / winning trades; NaN with none",
    "avg_losing_trade": "`gross_loss` / losing trades, a positive number; NaN with none",
    "avg_win_loss_ratio": "`avg_winning_trade` / `avg_losing_trade`; NaN when either is NaN or the second is 0",
    "returns_list": "(e[i+1] − e[i]) / e[i] over `equity_list`: one fewer than its elements, empty below two",
    "sharpe_ratio": "(mean − `rfr`) / population standard deviation, of `returns_list`, per bar (not "
                    "annualised; `rfr` is a rate per bar); NaN when the deviation is 0",
    "sortino_ratio": "(mean of all returns − `rfr`) / population standard deviation of the negative returns "
                     "around their own mean (not a downside deviation from 0), per bar; NaN with fewer than "
                     "two different negative returns",
    "position_size": "the signed number of contracts held",
    "open_trades": "copies of the open trades, oldest first",
    "closed_trades": "copies of the closed trades, in closing order",
    "trades": "the open trades, then the closed trades",
}
