// The registered indicators of _lib, in registration order.
#include "lib/defs.hpp"

namespace kv::lib {

namespace {
const IndicatorDef* const kDefs[] = {
    // 1 accdist, 2 cum, 3 change, 4 barssince, 5 roc, 6 crossover, 7 crossunder, 8 cross,
    // 9 highestbars, 10 lowestbars, 11 highest, 12 lowest
    &swma_def,  // 13
    &sma_def,   // 14
    &ema_def,   // 15
    &rma_def,   // 16
    // 17 wma, 18 lwma, 19 hma, 20 vwma, 21 dev, 22 tr, 23 atr, 24 rsi, 25 cci, 26 stdev,
    // 27 aroon, 28 supertrend, 29 awesome_oscillator, 30 balance_of_power,
    // 31 bollinger_bands_pct_b, 32 bollinger_bands_width, 33 bollinger_bands,
    // 34 chaikin_money_flow, 35 chande_kroll_stop, 36 choppiness_index, 37 coppock_curve,
    // 38 donchian_channel, 39 macd, 40 price_oscillator, 41 relative_vigor_index,
    // 42 relative_volatility_index, 43 ultimate_oscillator, 44 volume_oscillator,
    // 45 vortex_indicator, 46 williams_pct_r
};
}  // namespace

IndicatorTable indicator_table() { return {kDefs, static_cast<int>(sizeof kDefs / sizeof kDefs[0])}; }

}  // namespace kv::lib
