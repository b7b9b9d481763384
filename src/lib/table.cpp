// The registered indicators of _lib, in the order of the list.
#include "lib/defs.hpp"

namespace kv::lib {

namespace {
const IndicatorDef* const kDefs[] = {
#define INDICATOR(family, name) &family::name##_def,
#include "lib/indicators.def"
#undef INDICATOR
};
}  // namespace

IndicatorTable indicator_table() { return {kDefs, static_cast<int>(sizeof kDefs / sizeof kDefs[0])}; }

}  // namespace kv::lib
