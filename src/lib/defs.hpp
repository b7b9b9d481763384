#pragma once
// Every indicator definition, declared from the one list (indicators.def).
#include "lib/indicator.hpp"

namespace kv::lib {

#define INDICATOR(family, name) \
  namespace family {            \
  extern const IndicatorDef name##_def;  \
  }
#include "lib/indicators.def"
#undef INDICATOR

}  // namespace kv::lib
