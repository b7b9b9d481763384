"""The indicator module's registry: get_core_version, then the 46 classes in registration order; and every class
has cases of its own in a test file of its family."""
import importlib
import inspect
import types
from pathlib import Path

import _lib

CLASSES = [
    "Incr_fn_accdist_ae3590", "Incr_fn_cum_c15799", "Incr_fn_change_0e0bb9", "Incr_fn_barssince_9ddc0d",
    "Incr_fn_roc_76cd15", "Incr_fn_crossover_6b13f4", "Incr_fn_crossunder_2512e6", "Incr_fn_cross_6cac35",
    "Incr_fn_highestbars_e727ec", "Incr_fn_lowestbars_1bbdae", "Incr_fn_highest_598164", "Incr_fn_lowest_0d3a0e",
    "Incr_fn_swma_2189bd", "Incr_fn_sma_a116cc", "Incr_fn_ema_67936f", "Incr_fn_rma_c2c131",
    "Incr_fn_wma_1f72e3", "Incr_fn_lwma_ce8f3d", "Incr_fn_hma_64a46f", "Incr_fn_vwma_52a80c",
    "Incr_fn_dev_6814e9", "Incr_fn_tr_73a268", "Incr_fn_atr_1bb532", "Incr_fn_rsi_04f4cd",
    "Incr_fn_cci_1931a7", "Incr_fn_stdev_453d70", "Incr_fn_aroon_12c203", "Incr_fn_supertrend_544717",
    "Incr_fn_awesome_oscillator_94ccf6", "Incr_fn_balance_of_power_872fa9", "Incr_fn_bollinger_bands_pct_b_122e55",
    "Incr_fn_bollinger_bands_width_077f67", "Incr_fn_bollinger_bands_30e557", "Incr_fn_chaikin_money_flow_130da8",
    "Incr_fn_chande_kroll_stop_0ff120", "Incr_fn_choppiness_index_cd04d9", "Incr_fn_coppock_curve_4ac932",
    "Incr_fn_donchian_channel_f0f4de", "Incr_fn_macd_544e58", "Incr_fn_price_oscillator_24cd8b",
    "Incr_fn_relative_vigor_index_c30368", "Incr_fn_relative_volatility_index_5833ee",
    "Incr_fn_ultimate_oscillator_b53ab4", "Incr_fn_volume_oscillator_96ddad", "Incr_fn_vortex_indicator_5c6ac1",
    "Incr_fn_williams_pct_r_39694b",
]

# Test files whose cases run over every class alike: they are no indicator's own cases.
GENERIC = {"test_indicators_registry", "test_indicators_class", "test_indicators_no_bar"}


def test_all_is_the_version_function_then_the_classes_in_order():
    assert _lib.__all__ == ["get_core_version"] + CLASSES


def test_every_registered_class_has_the_indicator_shape():
    for name in CLASSES:
        cls = getattr(_lib, name)
        assert isinstance(cls, type) and cls.__name__ == name
        assert cls.__module__ == "builtins"
        assert {"next", "collect"} <= set(vars(cls))


def indicators_in(value, module, seen):
    """The indicator classes a value reaches: itself, the items of a container (a pytest.param is a tuple), and what a
    function of the test file (a helper, a lambda in a case table) names in its code, followed through the
    file's globals. Access through `_lib` by computed names (loops over every class) reaches nothing."""
    if id(value) in seen:
        return set()
    seen.add(id(value))
    if isinstance(value, type):
        return {value.__name__} if value.__name__.startswith("Incr_fn_") else set()
    if isinstance(value, (list, tuple, set, frozenset)):
        return set().union(*(indicators_in(v, module, seen) for v in value))
    if isinstance(value, dict):
        return indicators_in(list(value.values()), module, seen)
    if isinstance(value, types.FunctionType) and value.__module__ == module.__name__:
        return indicators_in(value.__code__, module, seen)
    if isinstance(value, types.CodeType):
        named = [vars(module)[n] for n in value.co_names if n in vars(module)]
        nested = [c for c in value.co_consts if isinstance(c, types.CodeType)]
        return indicators_in(named + nested, module, seen)
    return set()


def case_tables(module):
    """Each parametrized test of a module with its table of cases."""
    for name, fn in inspect.getmembers(module, inspect.isfunction):
        marks = [m for m in getattr(fn, "pytestmark", []) if m.name == "parametrize"]
        if name.startswith("test_") and marks:
            yield fn, [m.args[1] for m in marks]


def test_every_class_has_cases_of_its_own():
    """A class counts as tested when a parametrized test of a family test file runs it: the class stands in the
    case table or the test (or a helper it calls) names it."""
    covered = set()
    for path in sorted(Path(__file__).parent.glob("test_indicators_*.py")):
        if path.stem in GENERIC:
            continue
        module = importlib.import_module(path.stem)
        for fn, tables in case_tables(module):
            covered |= indicators_in([fn, tables], module, set())
    missing = [name for name in CLASSES if name not in covered]
    assert not missing, f"no case table in a family test file runs {missing}"
