// The registered indicators of _lib, in registration order.
#include "lib/defs.hpp"

namespace kv::lib {

namespace {
const IndicatorDef* const kDefs[] = {
    // 1 accdist
    &cum_def,  // 2
    &change_def,  // 3
    &barssince_def,  // 4
    &roc_def,  // 5
    &crossover_def,  // 6
    &crossunder_def,  // 7
    &cross_def,  // 8
    &highestbars_def,  // 9
    &lowestbars_def,  // 10
    &highest_def,  // 11
    &lowest_def,  // 12
    &swma_def,  // 13
    &sma_def,  // 14
    &ema_def,  // 15
    &rma_def,  // 16
    &wma_def,  // 17
    &lwma_def,  // 18
    &hma_def,  // 19
    &vwma_def,  // 20
    &dev_def,  // 21
    &tr_def,  // 22
    &atr_def,  // 23
    &rsi_def,  // 24
    // 25 cci
    &stdev_def,  // 26
    // 27 aroon, 28 supertrend
    &awesome_oscillator_def,  // 29
    // 30 balance_of_power, 31 bollinger_bands_pct_b, 32 bollinger_bands_width, 33 bollinger_bands,
    // 34 chaikin_money_flow, 35 chande_kroll_stop, 36 choppiness_index
    &coppock_curve_def,  // 37
    // 38 donchian_channel
    &macd_def,  // 39
    &price_oscillator_def,  // 40
    // 41 relative_vigor_index, 42 relative_volatility_index, 43 ultimate_oscillator
    &volume_oscillator_def,  // 44
    // 45 vortex_indicator, 46 williams_pct_r
};
}  // namespace

IndicatorTable indicator_table() { return {kDefs, static_cast<int>(sizeof kDefs / sizeof kDefs[0])}; }

}  // namespace kv::lib
