#pragma once
// The bound classes of kelvane_core: their value types and type builders,
// shared by the binding files that hand such objects in and out.
#include "core/bar.hpp"
#include "core/ctx.hpp"
#include "core/ohlcv.hpp"
#include "core/sym.hpp"
#include "core/timeframe.hpp"
#include "py/bind.hpp"

namespace kv {

// Value of a Python Ohlcv: one handle on a shared bar store.
struct PyOhlcv {
  ArcOhlcv arc;
};

// Value of a Python Ctx: the cursor record and a second handle on its store.
struct PyCtx {
  SharedCtx ctx;
  ArcOhlcv ohlcv;
};

inline constexpr const char* kPyCtxTypeName = "kelvane_core::ctx_py::PyCtx";

PyTypeObject* timeframe_type();
PyTypeObject* bar_type();
PyTypeObject* sym_type();
PyTypeObject* sym_kind_type();
PyTypeObject* ohlcv_type();
PyTypeObject* ctx_type();
PyTypeObject* ctx_skip_type();

namespace py {
// OhlcvBar values to and from Python.
Ref bar_to_py(const OhlcvBar& b);
OhlcvBar bar_from_py(PyObject* o);  // an OhlcvBar instance, copied
Ref ohlcv_to_py(ArcOhlcv arc);
Ref ctx_to_py(SharedCtx ctx, ArcOhlcv ohlcv);
}  // namespace py

}  // namespace kv
