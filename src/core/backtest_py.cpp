// Python class Backtest: construction, stepping, signals and drivers.
#include "core/backtest_types_py.hpp"
#include "py/dict_items.hpp"

namespace kv {

// Both are defined in backtest_results_py.cpp and backtest_export_py.cpp. backtest_type calls them
// to add their methods and properties to the same builder.
void add_backtest_results(py::TypeBuilder& b);
void add_backtest_export(py::TypeBuilder& b);

namespace {

using py::Args;
using py::Ref;
using Engine = py::ExclusiveRef<PyBacktest>;

// A constructor parameter declared once with its default: the value a
// left-out argument takes, and the text the signature shows for it.
template <class T>
struct Defaulted {
  // The parameter name as the signature shows it.
  const char* name;
  // The value an argument takes when it is left out.
  T fallback;
};

constexpr Defaulted<double> kInitialCapital{"initial_capital", 1000.0};
constexpr Defaulted<bool> kProcessOrdersOnClose{"process_orders_on_close", false};
constexpr Defaulted<bool> kDebug{"debug", false};  // kept on purpose: accepted and stored, it changes nothing

// Defaults apply only to left-out arguments; None is refused like any other wrong type.
double read(const Args& a, int i, const Defaulted<double>& p) { return a.raw(i) ? a.f64(i) : p.fallback; }
bool read(const Args& a, int i, const Defaulted<bool>& p) { return a.raw(i) ? a.boolean(i) : p.fallback; }

// These overloads let shown() take the Python repr of a default of either type.
Ref to_py(double v) { return py::from_f64(v); }
Ref to_py(bool v) { return py::from_bool(v); }

// "initial_capital=1000.0": the default as Python's repr writes it.
template <class T>
py::Param shown(const Defaulted<T>& p) {
  // For example, false reprs as "False", which gives "process_orders_on_close=False".
  const Ref text = Ref::check(PyObject_Repr(to_py(p.fallback).get()));
  return {p.name, py::lasting_text(py::to_text(text.get()))};
}

// Argument 0 must be a Ctx and is copied. Arguments 1 to 3 are optional and fall back to their
// defaults. The engine gets the shared context, and the wrapper keeps the PyCtx for the ctx
// property.
Ref backtest_new(PyTypeObject*, const Args& a) {
  PyCtx ctx = a.convert(0, [](PyObject* o) { return py::copy_of<PyCtx>(o, "Ctx"); });
  const double capital = read(a, 1, kInitialCapital);
  const bool on_close = read(a, 2, kProcessOrdersOnClose);
  const bool debug = read(a, 3, kDebug);
  // This copy must be taken before ctx is moved into the wrapper on the next line. Afterwards the
  // engine and the stored PyCtx share the same context.
  SharedCtx record = ctx.ctx;
  return py::wrap(PyBacktest{Backtest(std::move(record), capital, on_close, debug), std::move(ctx)});
}

// Checks that the object is a Signal before taking a shared borrow. Only the copied slot leaves
// this function.
SignalSlot signal_slot(PyObject* o) {
  py::instance<Signal>(o, "Signal");
  py::SharedRef<Signal> s(o);
  return s->slot();
}

Ref on_bar_open(PyObject* self, const Args&) {
  // Engine holds an exclusive reference on self for the whole call, while the getters take a
  // SharedRef.
  Engine bt(self);
  bt->engine.on_bar_open();
  return py::none();
}

Ref on_bar_close(PyObject* self, const Args&) {
  Engine bt(self);
  bt->engine.on_bar_close();
  return py::none();
}

Ref signal(PyObject* self, const Args& a) {
  Engine bt(self);
  bt->engine.signal(a.convert(0, signal_slot));
  return py::none();
}

Ref signal_list(PyObject* self, const Args& a) {
  Engine bt(self);
  const std::vector<SignalSlot> slots =
      a.convert(0, [](PyObject* o) { return py::to_vector<SignalSlot>(o, signal_slot); });
  bt->engine.signal_list(slots);
  return py::none();
}

std::vector<std::pair<uint64_t, SignalSlot>> keyed_signals(PyObject* o) {
  // PyDict_Check also accepts dict subclasses.
  if (!PyDict_Check(o)) py::raise_conversion(o, "PyDict");
  std::vector<std::pair<uint64_t, SignalSlot>> out;
  out.reserve(static_cast<size_t>(PyDict_Size(o)));
  // A key's __index__ runs Python code, which may change the dict: the key is converted first.
  py::for_each_item(o, [&](PyObject* key, PyObject* value) {
    const uint64_t index = py::to_u64(key);
    out.emplace_back(index, signal_slot(value));
  });
  return out;
}

Ref signal_dict(PyObject* self, const Args& a) {
  Engine bt(self);
  // The converted pairs are owned by this vector and moved into the engine, which sorts them by
  // key.
  auto keyed = a.convert(0, keyed_signals);
  bt->engine.signal_dict(std::move(keyed));
  return py::none();
}

Ref skip(PyObject* self, const Args& a) {
  Engine bt(self);
  // The skip target is copied out of the CtxSkip object before the engine steps.
  const CtxSkip target = a.convert(0, [](PyObject* o) { return py::copy_of<CtxSkip>(o, "CtxSkip"); });
  bt->engine.skip(target);
  return py::none();
}

// Returns self, so a for-loop steps this same backtest.
Ref iter(PyObject* self) {
  Engine bt(self);
  return Ref::borrow(self);
}

// Each call advances the cursor and runs only the bar-open step; signals and on_bar_close are left
// to the caller. It yields the new bar index, or raises StopIteration at the end of the bars.
Ref iternext(PyObject* self) {
  Engine bt(self);
  const auto index = bt->engine.next();
  if (!index) py::raise(PyExc_StopIteration, "No more items");
  return py::from_u64(*index);
}

Py_ssize_t length(PyObject* self) {
  py::SharedRef<PyBacktest> bt(self);
  return static_cast<Py_ssize_t>(bt->engine.len());
}

Ref get_ctx(PyObject* self) {
  // The PyCtx is copied under a shared reference, and the Python object is built after that
  // reference is released.
  PyCtx c;
  {
    py::SharedRef<PyBacktest> bt(self);
    c = bt->ctx;
  }
  return py::ctx_to_py(std::move(c.ctx), std::move(c.ohlcv));
}

}  // namespace

PyTypeObject* backtest_type() {
  // The type is built once; later calls return the cached one.
  if (auto* type = py::type_of<PyBacktest>()) return type;
  trade_type();
  py::TypeBuilder b("kelvane_core.Backtest");
  // The signature shows ctx followed by the three defaults as repr wrote them.
  b.constructor<&backtest_new>({"ctx", shown(kInitialCapital), shown(kProcessOrdersOnClose), shown(kDebug)})
      .methods({
          py::method<&on_bar_open>("on_bar_open"),
          py::method<&on_bar_close>("on_bar_close"),
          py::method<&signal>("signal", {"signal"}),
          py::method<&signal_list>("signal_list", {"signals"}),
          py::method<&signal_dict>("signal_dict", {"signals"}),
          py::method<&skip>("skip", {"skip"}),
      })
      .properties({py::property<&get_ctx>("ctx")})
      .slot<Py_tp_iter, &iter>()
      .slot<Py_tp_iternext, &iternext>()
      .slot<Py_sq_length, &length>();
  // The result and export members go onto the same builder before finish_type.
  add_backtest_results(b);
  add_backtest_export(b);
  return py::finish_type<PyBacktest>(b, kPyBacktestTypeName);
}

}  // namespace kv
