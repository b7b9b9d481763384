#pragma once
// Every indicator definition, declared once; table.cpp orders them.
#include "lib/indicator.hpp"

namespace kv::lib {

// One line per indicator, in the order of the registration table.
extern const IndicatorDef accdist_def;
extern const IndicatorDef cum_def;
extern const IndicatorDef change_def;
extern const IndicatorDef barssince_def;
extern const IndicatorDef roc_def;
extern const IndicatorDef crossover_def;
extern const IndicatorDef crossunder_def;
extern const IndicatorDef cross_def;
extern const IndicatorDef highestbars_def;
extern const IndicatorDef lowestbars_def;
extern const IndicatorDef highest_def;
extern const IndicatorDef lowest_def;
extern const IndicatorDef swma_def;
extern const IndicatorDef sma_def;
extern const IndicatorDef ema_def;
extern const IndicatorDef rma_def;
extern const IndicatorDef wma_def;
extern const IndicatorDef lwma_def;
extern const IndicatorDef hma_def;
extern const IndicatorDef vwma_def;
extern const IndicatorDef dev_def;
extern const IndicatorDef tr_def;
extern const IndicatorDef atr_def;
extern const IndicatorDef rsi_def;
extern const IndicatorDef cci_def;
extern const IndicatorDef stdev_def;
extern const IndicatorDef aroon_def;
extern const IndicatorDef supertrend_def;
extern const IndicatorDef awesome_oscillator_def;
extern const IndicatorDef balance_of_power_def;
extern const IndicatorDef bollinger_bands_pct_b_def;
extern const IndicatorDef bollinger_bands_width_def;
extern const IndicatorDef bollinger_bands_def;
extern const IndicatorDef chaikin_money_flow_def;
extern const IndicatorDef chande_kroll_stop_def;
extern const IndicatorDef choppiness_index_def;
extern const IndicatorDef coppock_curve_def;
extern const IndicatorDef donchian_channel_def;
extern const IndicatorDef macd_def;
extern const IndicatorDef price_oscillator_def;
extern const IndicatorDef relative_vigor_index_def;
extern const IndicatorDef relative_volatility_index_def;
extern const IndicatorDef ultimate_oscillator_def;
extern const IndicatorDef volume_oscillator_def;
extern const IndicatorDef vortex_indicator_def;
extern const IndicatorDef williams_pct_r_def;

}  // namespace kv::lib
