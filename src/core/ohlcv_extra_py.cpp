/*
 * Joins the resample methods and then the interchange methods into one method list for the Ohlcv
 * type.
 */
#include "core/ohlcv_py.hpp"

namespace kv {

std::vector<PyMethodDef> ohlcv_extra_methods() {
  std::vector<PyMethodDef> all = ohlcv_resample_methods();
  const std::vector<PyMethodDef> interchange = ohlcv_interchange_methods();
  all.insert(all.end(), interchange.begin(), interchange.end());
  return all;
}

}  // namespace kv
