// Ohlcv.from_pandas, Ohlcv.to_pandas and the column forms.
#include "core/ohlcv_py.hpp"

namespace kv {

std::vector<PyMethodDef> ohlcv_interchange_methods() { return {}; }

}  // namespace kv
