// The registered indicators of _lib, in registration order.
#include "lib/defs.hpp"

namespace kv::lib {

namespace {
const IndicatorDef* const kDefs[] = {
    &accdist_def,                    // 1
    &cum_def,                        // 2
    &change_def,                     // 3
    &barssince_def,                  // 4
    &roc_def,                        // 5
    &crossover_def,                  // 6
    &crossunder_def,                 // 7
    &cross_def,                      // 8
    &highestbars_def,                // 9
    &lowestbars_def,                 // 10
    &highest_def,                    // 11
    &lowest_def,                     // 12
    &swma_def,                       // 13
    &sma_def,                        // 14
    &ema_def,                        // 15
    &rma_def,                        // 16
    &wma_def,                        // 17
    &lwma_def,                       // 18
    &hma_def,                        // 19
    &vwma_def,                       // 20
    &dev_def,                        // 21
    &tr_def,                         // 22
    &atr_def,                        // 23
    &rsi_def,                        // 24
    &cci_def,                        // 25
    &stdev_def,                      // 26
    &aroon_def,                      // 27
    &supertrend_def,                 // 28
    &awesome_oscillator_def,         // 29
    &balance_of_power_def,           // 30
    &bollinger_bands_pct_b_def,      // 31
    &bollinger_bands_width_def,      // 32
    &bollinger_bands_def,            // 33
    &chaikin_money_flow_def,         // 34
    &chande_kroll_stop_def,          // 35
    &choppiness_index_def,           // 36
    &coppock_curve_def,              // 37
    &donchian_channel_def,           // 38
    &macd_def,                       // 39
    &price_oscillator_def,           // 40
    &relative_vigor_index_def,       // 41
    &relative_volatility_index_def,  // 42
    &ultimate_oscillator_def,        // 43
    &volume_oscillator_def,          // 44
    &vortex_indicator_def,           // 45
    &williams_pct_r_def,             // 46
};
}  // namespace

IndicatorTable indicator_table() { return {kDefs, static_cast<int>(sizeof kDefs / sizeof kDefs[0])}; }

}  // namespace kv::lib
