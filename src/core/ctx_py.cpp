// Python classes Ctx and CtxSkip.
#include "core/ctx_py.hpp"

#include "core/types_py.hpp"

namespace kv {

// The instance check runs before SharedRef reads the object as a PyCtx, so a wrong type fails
// first; the handle returned is a copy of the shared pointer and outlives the borrow.
SharedCtx ctx_record_of(PyObject* obj) {
  py::instance<PyCtx>(obj, "Ctx");
  py::SharedRef<PyCtx> c(obj);
  return c->ctx;
}

namespace py {
Ref ctx_to_py(SharedCtx ctx, ArcOhlcv ohlcv) { return wrap(PyCtx{std::move(ctx), std::move(ohlcv)}); }
}  // namespace py

namespace {

using py::Args;
using py::Ref;

// Both arguments may be omitted: ctx::make then gives a new store and a default Sym. A given Ohlcv
// contributes its arc handle, read under a shared borrow of that object.
Ref ctx_new(PyTypeObject*, const Args& a) {
  std::optional<ArcOhlcv> store = a.optional(0, [](PyObject* o) {
    py::instance<PyOhlcv>(o, "Ohlcv");
    py::SharedRef<PyOhlcv> r(o);
    return r->arc;
  });
  std::optional<Sym> sym = a.optional(1, [](PyObject* o) { return py::copy_of<Sym>(o, "Sym"); });
  NewCtx made = ctx::make(std::move(store), std::move(sym));
  return py::ctx_to_py(std::move(made.ctx), std::move(made.ohlcv));
}

Ref index_or_none(std::optional<uint64_t> i) { return i ? py::from_u64(*i) : py::none(); }

// At the end None comes back and the cursor stays on the last bar, so repeated calls keep
// returning None.
Ref next(PyObject* self, const Args&) {
  py::SharedRef<PyCtx> c(self);
  return index_or_none(ctx::next(*c->ctx));
}

// Same advance rule as next, but the end raises StopIteration; after reset the next pass starts
// again at bar 0.
Ref iternext(PyObject* self) {
  py::SharedRef<PyCtx> c(self);
  const auto i = ctx::next(*c->ctx);
  if (!i) py::raise(PyExc_StopIteration, "No more items");
  return py::from_u64(*i);
}

// Returns the Ctx itself, so a loop continues from the current cursor instead of restarting, and
// nested loops over one Ctx share it.
Ref iter(PyObject* self) {
  py::SharedRef<PyCtx> c(self);  // refused from another thread, as every use is
  return Ref::borrow(self);
}

Ref reset(PyObject* self, const Args&) {
  py::SharedRef<PyCtx> c(self);
  ctx::reset(*c->ctx);
  return py::none();
}

// skip_target takes and releases its own exclusive borrow before a second one is taken to store
// the index, and is_initialized is left alone. Example: bar_index 3, bars(5), six bars: min(3 + 5,
// 5) gives 5.
Ref skip(PyObject* self, const Args& a) {
  py::SharedRef<PyCtx> c(self);
  const CtxSkip target = a.convert(0, [](PyObject* o) { return py::copy_of<CtxSkip>(o, "CtxSkip"); });
  const uint64_t index = ctx::skip_target(*c->ctx, target);
  ExclusiveBorrowGuard g(c->ctx->borrow);
  c->ctx->bar_index = index;
  return py::none();
}

Ref copy(PyObject* self, const Args&) {
  NewCtx made;
  {
    py::SharedRef<PyCtx> c(self);
    made = ctx::copy(*c->ctx);
  }
  return py::ctx_to_py(std::move(made.ctx), std::move(made.ohlcv));
}

// Unlike copy, the new Ctx holds the same record, so advancing either one moves both.
Ref ref(PyObject* self, const Args&) {
  SharedCtx rec;
  ArcOhlcv arc;
  {
    py::SharedRef<PyCtx> c(self);
    rec = c->ctx;
    arc = c->ohlcv;
  }
  return py::ctx_to_py(std::move(rec), std::move(arc));
}

// The store's bar count, not the cursor position.
Py_ssize_t length(PyObject* self) {
  py::SharedRef<PyCtx> c(self);
  return static_cast<Py_ssize_t>(ctx::len(*c->ctx));
}

Ref get_bar_index(PyObject* self) {
  py::SharedRef<PyCtx> c(self);
  SharedBorrowGuard g(c->ctx->borrow);
  return py::from_u64(c->ctx->bar_index);
}

Ref get_is_initialized(PyObject* self) {
  py::SharedRef<PyCtx> c(self);
  SharedBorrowGuard g(c->ctx->borrow);
  return py::from_bool(c->ctx->is_initialized);
}

// The bar is copied out while the borrow is held; with no bar at bar_index, as on an empty store,
// ctx::bar fails with an index error.
Ref get_bar(PyObject* self) {
  OhlcvBar b;
  {
    py::SharedRef<PyCtx> c(self);
    b = ctx::bar(*c->ctx);
  }
  return py::bar_to_py(b);
}

Ref get_sym(PyObject* self) {
  Sym s;
  {
    py::SharedRef<PyCtx> c(self);
    SharedBorrowGuard g(c->ctx->borrow);
    s = c->ctx->sym;
  }
  return py::wrap(std::move(s));
}

Ref get_ohlcv(PyObject* self) {
  ArcOhlcv arc;
  {
    py::SharedRef<PyCtx> c(self);
    arc = c->ohlcv;
  }
  return py::ohlcv_to_py(std::move(arc));
}

// --- CtxSkip ---

Ref skip_end(PyObject*, const Args&) { return py::wrap(CtxSkip{CtxSkip::Kind::End}); }
Ref skip_bars(PyObject*, const Args& a) { return py::wrap(CtxSkip{CtxSkip::Kind::Bars, a.u64(0)}); }
Ref skip_bar_index(PyObject*, const Args& a) { return py::wrap(CtxSkip{CtxSkip::Kind::BarIndex, a.u64(0)}); }
Ref skip_open_time_eq(PyObject*, const Args& a) {
  return py::wrap(CtxSkip{CtxSkip::Kind::OpenTimeEq, 0, a.instant(0)});
}
Ref skip_open_time_geq(PyObject*, const Args& a) {
  return py::wrap(CtxSkip{CtxSkip::Kind::OpenTimeGeq, 0, a.instant(0)});
}

}  // namespace

PyTypeObject* ctx_type() {
  if (auto* type = py::type_of<PyCtx>()) return type;
  py::TypeBuilder b("kelvane_core.Ctx");
  b.constructor<&ctx_new>({{"ohlcv", "None"}, {"sym", "None"}})
      .methods({
          py::method<&next>("next"),
          py::method<&reset>("reset"),
          py::method<&skip>("skip", {"skip"}),
          py::method<&copy>("copy"),
          py::method<&ref>("ref"),
      })
      .properties({
          py::property<&get_bar_index>("bar_index"),
          py::property<&get_bar>("bar"),
          py::property<&get_is_initialized>("is_initialized"),
          py::property<&get_sym>("sym"),
          py::property<&get_ohlcv>("ohlcv"),
      })
      .slot<Py_tp_iter, &iter>()
      .slot<Py_tp_iternext, &iternext>()
      .slot<Py_sq_length, &length>();
  return py::finish_type<PyCtx>(b, kPyCtxTypeName);
}

// CtxSkip has no constructor; its values come only from these static factories, each filling just
// the fields its kind reads.
PyTypeObject* ctx_skip_type() {
  if (auto* type = py::type_of<CtxSkip>()) return type;
  py::TypeBuilder b("kelvane_core.CtxSkip");
  b.no_constructor().methods({
      py::static_method<&skip_end>("end"),
      py::static_method<&skip_bars>("bars", {"bars"}),
      py::static_method<&skip_bar_index>("bar_index", {"bar_index"}),
      py::static_method<&skip_open_time_eq>("open_time_eq", {"open_time"}),
      py::static_method<&skip_open_time_geq>("open_time_geq", {"open_time"}),
  });
  return py::finish_type<CtxSkip>(b);
}

}  // namespace kv
