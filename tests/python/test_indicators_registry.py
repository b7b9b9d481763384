"""The indicator module's registry: get_core_version, then the 46 classes in registration order."""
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


def test_all_is_the_version_function_then_the_classes_in_order():
    assert len(CLASSES) == 46
    assert _lib.__all__ == ["get_core_version"] + CLASSES


def test_every_registered_class_has_the_indicator_shape():
    for name in CLASSES:
        cls = getattr(_lib, name)
        assert isinstance(cls, type) and cls.__name__ == name
        assert cls.__module__ == "builtins"
        assert {"next", "collect"} <= set(vars(cls))
