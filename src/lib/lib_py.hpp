#pragma once
#include "py/python.hpp"

namespace kv::lib {
// Builds (once) and registers every indicator class of the table, in order.
void register_indicator_classes(PyObject* module);
}  // namespace kv::lib
