#pragma once
// Every indicator definition, declared once; table.cpp orders them.
#include "lib/indicator.hpp"

namespace kv::lib {

// One line per indicator, in the order of the registration table.
extern const IndicatorDef swma_def;
extern const IndicatorDef sma_def;
extern const IndicatorDef ema_def;
extern const IndicatorDef rma_def;

}  // namespace kv::lib
