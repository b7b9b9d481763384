#pragma once
// Ohlcv members bound in their own files (resampling, the bar-series check,
// DataFrame interchange) add their method entries through ohlcv_extra_methods().
#include <vector>

#include "core/types_py.hpp"

namespace kv {

// The store handle of a Python Ohlcv (taken under a shared borrow).
ArcOhlcv store_of(PyObject* self);

// Each returns its files' method entries; ohlcv_extra_methods() joins them.
std::vector<PyMethodDef> ohlcv_interchange_methods();  // from_pandas, to_pandas
std::vector<PyMethodDef> ohlcv_resample_methods();     // resample, sanity_check
std::vector<PyMethodDef> ohlcv_extra_methods();

}  // namespace kv
