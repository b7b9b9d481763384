// Ohlcv.resample and Ohlcv.sanity_check.
#include "core/ohlcv_py.hpp"

namespace kv {

std::vector<PyMethodDef> ohlcv_resample_methods() { return {}; }

}  // namespace kv
