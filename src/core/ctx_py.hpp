#pragma once
// What another module's classes need of a Python Ctx: the cursor record behind one.
#include "core/ctx.hpp"
#include "py/python.hpp"

namespace kv {

// Reads a Python object handed to another module as a Ctx: type check, thread
// check, and a new handle on its record.
SharedCtx ctx_record_of(PyObject* obj);

}  // namespace kv
