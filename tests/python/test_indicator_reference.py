"""docs/indicators.md is current, covers every class, and what it says of the indicators holds
for the build: the defaults, the result shapes, the first bar with a value, which bars a NaN input
turns NaN, the kind of deviation, and the metric examples."""
import math
import pathlib
import random
import re
import statistics
import sys

import pytest

import _lib
import kelvane_core as kc
from indicator_refs import div

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

import gen_indicator_reference as gen  # noqa: E402
import indicator_reference_data as data  # noqa: E402
from indicator_table import read_table  # noqa: E402

TABLE = read_table()
BY_NAME = {d.name: d for d in TABLE}
BARS = 300
NAN_BAR = 150  # well past every warm-up and well before the end
FIELDS = ("open", "high", "low", "close", "volume")
# Other lengths for the first-value and NaN checks, given to a class's length parameters in order:
# rising and falling, so that an expression naming the wrong one of two lengths fails.
OTHER_LENGTHS = [(5, 8, 11), (11, 8, 5)]


def walk_rows(seed=11):
    """Bars of a random walk: no NaN, high above and low below open and close, positive volume."""
    rng = random.Random(seed)
    rows, close = [], 100.0
    for _ in range(BARS):
        open_ = close + rng.gauss(0.0, 0.5)
        close += rng.gauss(0.0, 1.0)
        rows.append({"open": open_, "high": max(open_, close) + rng.expovariate(2.0),
                     "low": min(open_, close) - rng.expovariate(2.0), "close": close,
                     "volume": rng.uniform(100.0, 1000.0)})
    return rows


ROWS = walk_rows()


def ctx_over(rows):
    return kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(**row) for row in rows]))


def collect(definition, values, rows=ROWS, source=None):
    """One collect over `rows` with the parameter values given by their short names (None leaves one
    out); every series input gets `source` (the closes by default) and the second of two the opens."""
    series = [p for p in definition.params if p.kind == "series"]
    args = {}
    for p in definition.params:
        if p.kind == "series":
            field = "open" if len(series) == 2 and p is series[1] else "close"
            args[p.name] = source if source is not None and field == "close" else [r[field] for r in rows]
        elif p.kind == "condition":
            args[p.name] = [r["close"] > r["open"] for r in rows]
        elif values.get(p.short) is not None:
            args[p.name] = values[p.short]
    return getattr(_lib, definition.class_name)(ctx_over(rows)).collect(**args)


def is_value(v):
    if isinstance(v, tuple):
        return all(is_value(e) for e in v)
    return v is not None and not (isinstance(v, float) and math.isnan(v))


def first_value(results):
    """The first bar from which every result is a value, or None."""
    tail = len(results)
    while tail > 0 and is_value(results[tail - 1]):
        tail -= 1
    return tail if tail < len(results) else None


def same(a, b):
    return [x if is_value(x) else "nan" for x in a] == [x if is_value(x) else "nan" for x in b]


def typical(definition):
    return gen.call_values(definition, data.INDICATORS[definition.name])


def with_other_lengths(definition, lengths):
    values = typical(definition)
    names = [p.short for p in definition.params if p.kind in ("length", "optional_length")]
    values.update(zip(names, lengths))
    return values


def call_sets(definition):
    """The typical call, then one per set of other lengths for a class that has lengths."""
    sets = [typical(definition)]
    if any(p.kind in ("length", "optional_length") for p in definition.params):
        sets += [with_other_lengths(definition, lengths) for lengths in OTHER_LENGTHS]
    return sets


# The reference file

def test_reference_is_current():
    text = (ROOT / "docs" / "indicators.md").read_text(encoding="utf-8")
    assert text == gen.render(), "docs/indicators.md is stale: run .venv/bin/python tools/gen_indicator_reference.py"


def test_words_cover_exactly_the_46_registered_classes():
    registered = [n for n in _lib.__all__ if n.startswith("Incr_fn_")]
    assert len(registered) == 46
    assert [d.class_name for d in TABLE] == registered
    assert sorted(data.INDICATORS) == sorted(BY_NAME)


@pytest.mark.parametrize("change", [
    pytest.param(lambda words: words.pop("sma"), id="a class without words"),
    pytest.param(lambda words: words.update(extra=words["sma"]), id="words for no class"),
    pytest.param(lambda words: words.update(sma={**words["sma"], "params": words["sma"]["params"][:1]}),
                 id="words for fewer parameters"),
    pytest.param(lambda words: words.update(aroon={**words["aroon"], "fields": ("up",)}),
                 id="names for fewer tuple fields"),
])
def test_words_that_do_not_fit_the_classes_stop_the_generator(monkeypatch, change):
    words = dict(data.INDICATORS)
    change(words)
    monkeypatch.setattr(data, "INDICATORS", words)
    with pytest.raises(gen.Mismatch):
        gen.render()


def test_the_readme_lists_every_family_with_its_indicators_and_link():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    items = re.findall(r"^- \[([^\]]+)\]\(docs/indicators\.md#([\w-]+)\):\s+(.*?)(?=^- |^$)", readme, re.M | re.S)
    listed = {title: (anchor, re.findall(r"`(\w+)`", names)) for title, anchor, names in items}
    assert listed == {title: (gen.slug(title), [d.name for d in TABLE if d.family == family])
                      for family, title in data.FAMILIES.items()}


def test_metric_and_backtest_words_cover_the_module():
    assert len(gen.metric_functions()) == 22
    assert {name for name, _ in gen.backtest_members()} == set(data.BACKTEST)


# What the reference says of each indicator

DEFAULTED = [(d, p) for d in TABLE for p in d.params if p.default is not None]


def changed(value):
    if isinstance(value, bool):
        return not value
    return value + 1 if isinstance(value, int) else value + 0.5


@pytest.mark.parametrize("definition, param", DEFAULTED, ids=[f"{d.name}-{p.short}" for d, p in DEFAULTED])
def test_an_omitted_or_none_argument_takes_the_default_the_table_declares(definition, param):
    values = typical(definition)
    omitted = collect(definition, {**values, param.short: None})
    assert same(omitted, collect(definition, {**values, param.short: param.default}))
    # The parameter does matter, so the agreement says which value the default is.
    assert not same(omitted, collect(definition, {**values, param.short: changed(param.default)}))


ELEMENT_TYPES = {
    "Float": (float,), "BoolNa": (bool, type(None)), "OptInt": (int, type(None)), "Int": (int,),
    "Float2": ((float,), (float,)), "FloatInt": ((float,), (int,)), "Float3": ((float,), (float,), (float,)),
}


def has_kind(value, kind):
    types = ELEMENT_TYPES[kind]
    if isinstance(types[0], tuple):
        return (isinstance(value, tuple) and len(value) == len(types)
                and all(type(e) in t for e, t in zip(value, types)))
    return type(value) in types


@pytest.mark.parametrize("definition", TABLE, ids=[d.name for d in TABLE])
def test_results_have_the_kind_and_the_field_count_the_table_declares(definition):
    results = collect(definition, typical(definition))
    assert all(has_kind(v, definition.result) for v in results)


@pytest.mark.parametrize("definition", TABLE, ids=[d.name for d in TABLE])
def test_the_first_value_comes_at_the_documented_bar(definition):
    entry = data.INDICATORS[definition.name]
    for values in call_sets(definition):
        expected = gen.evaluate(entry["first"], values)
        found = first_value(collect(definition, values))
        assert found is not None and (found <= expected if entry.get("bounded") else found == expected), values


@pytest.mark.parametrize("name", [n for n, e in data.INDICATORS.items() if "example" in e])
def test_the_defaults_of_a_class_with_an_example_call_give_no_value(name):
    definition = BY_NAME[name]
    assert first_value(collect(definition, {p.short: p.default for p in definition.params})) is None


NAN_CHECKED = [n for n, e in data.INDICATORS.items() if e.get("nan_bars") is not None]


def nan_offsets(definition, values, field):
    """The offsets from the NaN bar of the results that are not values."""
    if field:
        rows = [dict(r) for r in ROWS]
        rows[NAN_BAR][field] = math.nan
        results = collect(definition, values, rows)
    else:
        source = [r["close"] for r in ROWS]
        source[NAN_BAR] = math.nan
        results = collect(definition, values, source=source)
    return {i - NAN_BAR for i in range(NAN_BAR, BARS) if not is_value(results[i])}


@pytest.mark.parametrize("name", NAN_CHECKED)
def test_a_single_nan_input_turns_the_documented_bars_nan(name):
    definition, entry = BY_NAME[name], data.INDICATORS[name]
    has_series = any(p.kind == "series" for p in definition.params)
    assert has_series != ("nan_field" in entry), "a NaN goes into the series input, else into a bar field"
    for values in call_sets(definition):
        expected = set(gen.evaluate(entry["nan_bars"], values))
        assert nan_offsets(definition, values, entry.get("nan_field")) == expected, values


# Flat sources: each "Flat source" remark, with constants whose running mean comes out exact (1.0,
# 100.0) and inexact (7.1, 0.1), large ones whose residue passes stdev's 1e-10, and a flat stretch
# after real data.

FLAT_LEVEL = 102.73
WALK = [round(r["close"], 2) for r in ROWS[:60]]
AFTER_WALK = "flat bars after a walk"
HOLDS = "holds"  # keeps the value it had before the window held flat bars only


def flat_source(source):
    return WALK + [FLAT_LEVEL] * 30 if source == AFTER_WALK else [source] * 60


def flat_collect(name, source):
    rows = [dict(open=x, high=x, low=x, close=x, volume=1.0) for x in source]
    return collect(BY_NAME[name], typical(BY_NAME[name]), rows=rows, source=source)


def flat_window_start(name, source):
    """The first bar whose window holds equal values only (for rsi, the first bar whose move is
    between two equal values), and no earlier than the first value."""
    definition = BY_NAME[name]
    values = typical(definition)
    start = len(WALK) if source == AFTER_WALK else 0
    window = 2 if name == "rsi" else values["length"]
    return max(start + window - 1, gen.evaluate(data.INDICATORS[name]["first"], values))


FLAT_CASES = [
    ("dev", 1.0, 0.0), ("dev", 7.1, 2.0**-50),
    ("stdev", 7.1, 0.0), ("stdev", 0.1, 0.0), ("stdev", AFTER_WALK, 0.0), ("stdev", 1234567.1, 2.0**-32),
    ("bollinger_bands_pct_b", 1.0, math.nan), ("bollinger_bands_pct_b", 100.0, math.nan),
    ("bollinger_bands_pct_b", 7.1, math.inf), ("bollinger_bands_pct_b", 0.1, -math.inf),
    ("bollinger_bands_pct_b", AFTER_WALK, math.inf), ("bollinger_bands_pct_b", 1234567.1, 0.25),
    ("cci", 1.0, math.nan), ("cci", 100.0, math.nan), ("cci", 7.1, 1 / 0.015), ("cci", AFTER_WALK, -1 / 0.015),
    ("rsi", 7.1, math.nan), ("rsi", 0.1, math.nan), ("rsi", 1234567.1, math.nan), ("rsi", AFTER_WALK, HOLDS),
    ("relative_volatility_index", 7.1, math.nan), ("relative_volatility_index", 0.1, math.nan),
    ("relative_volatility_index", 1234567.1, 0.0), ("relative_volatility_index", AFTER_WALK, HOLDS),
]


@pytest.mark.parametrize("name, source, expected", FLAT_CASES, ids=[f"{n}-{s}" for n, s, _ in FLAT_CASES])
def test_a_flat_window_gives_what_the_reference_says(name, source, expected):
    results = flat_collect(name, flat_source(source))
    start = flat_window_start(name, source)
    flat = results[start:]
    assert len(flat) >= 10
    if expected == HOLDS:
        assert flat == pytest.approx([results[start - 1]] * len(flat), rel=1e-14)
    elif math.isnan(expected):
        assert all(math.isnan(v) for v in flat)
    else:
        assert flat == [expected] * len(flat)


def test_every_flat_source_remark_is_checked():
    assert {n for n, _, _ in FLAT_CASES} == {n for n, e in data.INDICATORS.items() if "flat" in e}


@pytest.mark.parametrize("name, allowed", [
    ("cci", {"nan", 1 / 0.015, -1 / 0.015}), ("bollinger_bands_pct_b", {math.inf, -math.inf}),
])
def test_after_real_data_the_history_decides_what_a_flat_window_gives(name, allowed):
    seen = set()
    length = typical(BY_NAME[name])["length"]
    for seed in range(30):
        walk = [round(r["close"], 2) for r in walk_rows(seed)[:60]]
        flat = flat_collect(name, walk + [FLAT_LEVEL] * 30)[len(walk) + length - 1:]
        outcome = "nan" if math.isnan(flat[0]) else flat[0]
        assert all(("nan" if math.isnan(v) else v) == outcome for v in flat), seed
        seen.add(outcome)
    assert seen <= allowed and len(seen) >= 2, seen


@pytest.mark.parametrize("source", [1.0, 100.0, 7.1, 0.1, 3.3, 104.54, AFTER_WALK])
@pytest.mark.parametrize("name", ["cci", "bollinger_bands_pct_b"])
def test_cci_and_pct_b_on_a_flat_window_divide_the_running_mean_residue_by_a_deviation(name, source):
    """cci: (x − mean) / (0.015 × |x − mean|); %B: (x − mean) / 0, with the mean of `sma`."""
    xs = flat_source(source)
    length = typical(BY_NAME[name])["length"]
    means = collect(BY_NAME["sma"], {"length": length}, rows=ROWS[:len(xs)], source=xs)
    start = flat_window_start(name, source)
    residues = [xs[i] - means[i] for i in range(start, len(xs))]
    divisor = (lambda r: 0.015 * abs(r)) if name == "cci" else (lambda r: 0.0)
    assert same(flat_collect(name, xs)[start:], [div(r, divisor(r)) for r in residues])


# Ties

TIE_HIGHS, TIE_LOWS = [5.0, 5.0, 1.0, 1.0, 1.0], [0.0, 0.0, 3.0, 3.0, 3.0]


@pytest.mark.parametrize("name, values, source, expected", [
    ("highestbars", {"length": 5}, TIE_HIGHS, -4),
    ("lowestbars", {"length": 5}, TIE_LOWS, -4),
    ("aroon", {"length": 4}, None, (0.0, 0.0)),  # the newest of the tied bars would give 25.0
])
def test_a_tie_goes_to_the_oldest_bar(name, values, source, expected):
    rows = [dict(open=2.0, high=h, low=l, close=2.0, volume=1.0) for h, l in zip(TIE_HIGHS, TIE_LOWS)]
    assert collect(BY_NAME[name], values, rows=rows, source=source)[-1] == expected


# Deviations: each class's results modelled from window statistics with a deviation of each kind;
# the documented kind must fit and the others must not.

def population(w):
    return statistics.pstdev(w)


def sample(w):
    return statistics.stdev(w)


def mean_absolute(w):
    m = statistics.fmean(w)
    return statistics.fmean([abs(x - m) for x in w])


DEVIATIONS = {"population": population, "sample": sample, "mean absolute": mean_absolute}


def windowed(length, model):
    """Per bar from length - 1 on: model(window, current value) over the closes."""
    closes = [r["close"] for r in ROWS]
    return {i: model(closes[i - length + 1:i + 1], closes[i]) for i in range(length - 1, BARS)}


def band_model(shape):
    def model(deviation, length=20, mult=2.0):
        def one(w, x):
            m, d = statistics.fmean(w), deviation(w)
            return shape(x, m, mult * d)
        return windowed(length, one)
    return model


def volatility_index_model(deviation, length=14):
    closes = [r["close"] for r in ROWS]
    sd = [deviation(closes[i - length + 1:i + 1]) if i >= length - 1 else math.nan for i in range(BARS)]
    up = [sd[0]] + [0.0 if closes[i] <= closes[i - 1] else sd[i] for i in range(1, BARS)]
    down = [sd[0]] + [0.0 if closes[i] > closes[i - 1] else sd[i] for i in range(1, BARS)]
    ema = BY_NAME["ema"]
    u, d = (collect(ema, {"length": length}, source=s) for s in (up, down))
    return {i: 100.0 * (u[i] / (u[i] + d[i])) for i in range(BARS) if is_value(u[i] + d[i])}


MODELS = {
    "stdev": lambda deviation: windowed(20, lambda w, x: deviation(w)),
    "dev": lambda deviation: windowed(14, lambda w, x: deviation(w)),
    "cci": lambda deviation: windowed(14, lambda w, x: (x - statistics.fmean(w)) / (0.015 * deviation(w))),
    "bollinger_bands": band_model(lambda x, m, s: (m + s, m - s)),
    "bollinger_bands_width": band_model(lambda x, m, s: ((2 * s) / m) * 100.0),
    "bollinger_bands_pct_b": band_model(lambda x, m, s: (x - (m - s)) / (2 * s)),
    "relative_volatility_index": volatility_index_model,
}


# A ratio of two averages of the same deviation: any deviation that is a constant multiple of the
# documented one fits as well.
SCALE_FREE = {"relative_volatility_index": {"sample"}}


def fits(results, model):
    return all(v == pytest.approx(results[i], rel=1e-9) for i, v in model.items())


@pytest.mark.parametrize("name", [n for n, e in data.INDICATORS.items() if "deviation" in e])
def test_each_deviation_is_of_the_documented_kind(name):
    definition = BY_NAME[name]
    results = collect(definition, typical(definition))
    kind = data.INDICATORS[name]["deviation"][0]
    assert fits(results, MODELS[name](DEVIATIONS[kind]))
    others = set(DEVIATIONS) - {kind} - SCALE_FREE.get(name, set())
    assert not any(fits(results, MODELS[name](DEVIATIONS[k])) for k in others)


def test_stdev_not_biased_is_the_sample_deviation():
    results = collect(BY_NAME["stdev"], {"length": 20, "biased": False})
    assert fits(results, MODELS["stdev"](sample))


# Metric functions

METRIC_EXAMPLES = [(name, args, expected) for name, (_, _, examples) in data.METRICS.items()
                   for args, expected in examples]


@pytest.mark.parametrize("name, args, expected", METRIC_EXAMPLES,
                         ids=[f"{n}{a}" for n, a, _ in METRIC_EXAMPLES])
def test_metric_examples_hold(name, args, expected):
    result = getattr(kc, name)(*args)
    if expected == "nan":
        assert math.isnan(result)
    else:
        assert result == float(expected)
