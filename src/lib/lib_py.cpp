// The one binding template of the indicator classes: every Incr_fn_* class is
// made from its table definition here; no indicator has a binding of its own.
#include "lib/lib_py.hpp"

#include <string>
#include <vector>

#include "core/types_py.hpp"
#include "lib/engine.hpp"
#include "py/bind.hpp"
#include "py/gc_pause.hpp"
#include "py/module.hpp"

namespace kv::lib {
namespace {

using py::Ref;

struct ClassData {
  const IndicatorDef* def = nullptr;
  py::Signature ctor_sig;
  py::Signature next_sig;
  py::Signature collect_sig;
  py::ClassInfo info{};
  std::string name;
  PyTypeObject* type = nullptr;
};

struct PyIndicator {
  const ClassData* cls;
  std::unique_ptr<IndicatorState> state;
  SharedCtx collect_handle;
};

std::vector<ClassData>& classes() {
  static std::vector<ClassData> data;
  return data;
}

BoolNa opt_bool(PyObject* o) {
  if (o == Py_None) return rt::kNa;
  return py::to_bool(o) ? rt::kTrue : rt::kFalse;
}

// Scalar arguments as in next; series and condition inputs of collect are
// converted separately into arrays.
Args convert_args(const IndicatorDef& def, const py::Args& a, bool collecting, CollectInputs* inputs) {
  Args out;
  for (int p = 0; p < def.nparams; ++p) {
    ArgValue& v = out[p];
    switch (def.params[p].kind) {
      case ParamKind::Series:
        if (collecting) {
          if (a.raw(p)) inputs->series[p] = a.convert(p, py::to_f64_vector);
        } else if (a.raw(p)) {
          v.f = a.f64(p);
        }
        v.given = true;
        break;
      case ParamKind::Condition:
        if (collecting) {
          if (a.raw(p)) inputs->conditions[p] = a.convert(p, [](PyObject* o) { return py::to_vector<BoolNa>(o, opt_bool); });
        } else if (a.raw(p)) {
          v.b = a.convert(p, opt_bool);
        }
        v.given = true;
        break;
      case ParamKind::Length:
        if (auto x = a.optional(p, py::to_i64)) v.i = *x, v.given = true;
        break;
      case ParamKind::Factor:
        if (auto x = a.optional(p, py::to_f64)) v.f = *x, v.given = true;
        break;
      case ParamKind::Flag:
        if (auto x = a.optional(p, py::to_bool)) v.b = *x ? rt::kTrue : rt::kFalse, v.given = true;
        break;
      case ParamKind::PlainFloat:
        if (a.raw(p)) v.f = a.f64(p);
        v.given = true;
        break;
    }
  }
  return out;
}

// Results are built as new references straight from the step's values, each
// object made once; a failure leaves nothing behind.
PyObject* checked(PyObject* o) {
  if (!o) throw py::PyErrorSet{};
  return o;
}
PyObject* new_float(double v) { return checked(PyFloat_FromDouble(v)); }
PyObject* new_opt_int(const OptInt& i) {
  if (i.present) return checked(PyLong_FromLongLong(i.value));
  Py_INCREF(Py_None);
  return Py_None;
}
PyObject* new_bool_na(BoolNa b) {
  PyObject* o = b == rt::kNa ? Py_None : b == rt::kTrue ? Py_True : Py_False;
  Py_INCREF(o);
  return o;
}

// A new tuple whose elements are made one by one into their slots: the
// stable ABI's least work for a tuple of new objects.
template <class... Make>
PyObject* new_tuple(Make&&... make) {
  Ref t = Ref::check(PyTuple_New(sizeof...(Make)));
  Py_ssize_t k = 0;
  (PyTuple_SetItem(t.get(), k++, make()), ...);
  return t.release();
}

template <ResultKind K>
PyObject* new_result(const Result& r) {
  if constexpr (K == ResultKind::Float) return new_float(r.f[0]);
  if constexpr (K == ResultKind::BoolNa) return new_bool_na(r.b);
  if constexpr (K == ResultKind::OptInt || K == ResultKind::Int) return new_opt_int(r.i);
  if constexpr (K == ResultKind::Float2)
    return new_tuple([&] { return new_float(r.f[0]); }, [&] { return new_float(r.f[1]); });
  if constexpr (K == ResultKind::FloatInt)
    return new_tuple([&] { return new_float(r.f[0]); }, [&] { return new_opt_int(r.i); });
  if constexpr (K == ResultKind::Float3)
    return new_tuple([&] { return new_float(r.f[0]); }, [&] { return new_float(r.f[1]); },
                     [&] { return new_float(r.f[2]); });
}

// The result list of a collect, each result written into its slot as the
// loop computes it.
template <ResultKind K>
class ResultList {
 public:
  void begin(uint64_t n) { list_ = py::new_list(static_cast<Py_ssize_t>(n)); }
  void push(const Result& r) { PyList_SetItem(list_.get(), next_++, new_result<K>(r)); }
  PyObject* release() { return list_.release(); }

 private:
  Ref list_;
  Py_ssize_t next_ = 0;
};

template <ResultKind K>
PyObject* collect_list(const IndicatorDef& def, IndicatorState& state, CtxRecord& cursor, const Args& scalars,
                       const CollectInputs& inputs) {
  ResultList<K> results;
  run_collect(def, state, cursor, scalars, inputs, results);
  return results.release();
}

// Each result kind has its own loop, so the kind is decided once per collect.
template <ResultKind... Kinds>
struct ByKind {
  static PyObject* next_result(ResultKind kind, const Result& r) {
    PyObject* out = nullptr;
    ((kind == Kinds ? (out = new_result<Kinds>(r), true) : false) || ...);
    return out;
  }
  static PyObject* collect(ResultKind kind, const IndicatorDef& def, IndicatorState& state, CtxRecord& cursor,
                           const Args& scalars, const CollectInputs& inputs) {
    PyObject* out = nullptr;
    ((kind == Kinds ? (out = collect_list<Kinds>(def, state, cursor, scalars, inputs), true) : false) || ...);
    return out;
  }
};
using AllKinds = ByKind<ResultKind::Float, ResultKind::BoolNa, ResultKind::OptInt, ResultKind::Int,
                        ResultKind::Float2, ResultKind::FloatInt, ResultKind::Float3>;

const ClassData& class_of(PyObject* self) {
  return *static_cast<PyIndicator*>(py::as_object(self)->value)->cls;
}

PyObject* next_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  try {
    const ClassData& cls = class_of(self);
    py::Args a(cls.next_sig, args, nargs, kwnames);
    py::ExclusiveRef<PyIndicator> ind(self);
    const Args values = convert_args(*cls.def, a, false, nullptr);
    return AllKinds::next_result(cls.def->result, run_step(*cls.def, *ind->state, values));
  } catch (...) {
    py::set_error_from_current_exception();
    return nullptr;
  }
}

PyObject* collect_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  try {
    const ClassData& cls = class_of(self);
    py::Args a(cls.collect_sig, args, nargs, kwnames);
    py::ExclusiveRef<PyIndicator> ind(self);
    CollectInputs inputs;
    const Args scalars = convert_args(*cls.def, a, true, &inputs);
    // No collection may run (and with it Python code) while the loop holds the cursor.
    py::GcPause pause;
    return AllKinds::collect(cls.def->result, *cls.def, *ind->state, *ind->collect_handle, scalars, inputs);
  } catch (...) {
    py::set_error_from_current_exception();
    return nullptr;
  }
}

PyObject* new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  try {
    const ClassData* cls = nullptr;
    for (const auto& c : classes())
      if (c.type == type) cls = &c;
    if (!cls) py::raise_type("unknown indicator class");
    py::Args a(cls->ctor_sig, args, kwargs);
    SharedCtx handle = a.convert(0, &PyCtx::from_py);
    SharedCtx collect_handle = handle;
    PyIndicator value{cls, new_state(*cls->def, std::move(handle)), std::move(collect_handle)};
    allocfunc alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    Ref obj = Ref::check(alloc(type, 0));
    py::Object* o = py::as_object(obj.get());
    o->value = new PyIndicator(std::move(value));
    o->info = &cls->info;
    o->thread = PyThread_get_thread_ident();
    return obj.release();
  } catch (...) {
    py::set_error_from_current_exception();
    return nullptr;
  }
}

std::string method_signature(const IndicatorDef& def, const char* method, bool collecting) {
  std::string s = std::string(method) + "($self";
  for (int p = 0; p < def.nparams; ++p) {
    const ParamKind k = def.params[p].kind;
    const bool ellipsis = k == ParamKind::Series || k == ParamKind::PlainFloat ||
                          (collecting && k == ParamKind::Condition);
    s += std::string(", ") + def.params[p].name + (ellipsis ? "=..." : "=None");
  }
  return s + ")";
}

void build_all_classes();

// Built once per process; a failed build leaves nothing half made, so a
// later import starts again.
void build_classes() {
  if (!classes().empty()) return;
  try {
    build_all_classes();
  } catch (...) {
    classes().clear();
    throw;
  }
}

void build_all_classes() {
  auto& all = classes();
  const IndicatorTable table = indicator_table();
  all.resize(static_cast<size_t>(table.count));  // no reallocation after this: types point into it
  for (int i = 0; i < table.count; ++i) {
    ClassData& c = all[i];
    c.def = table.defs[i];
    c.name = c.def->class_name;
    c.info.unsendable_name = c.def->class_name;
    c.info.destroy = [](void* p) { delete static_cast<PyIndicator*>(p); };
    py::fill_signature(c.ctor_sig, c.def->class_name, {"ctx"});
    py::fill_signature(c.next_sig, "next", {});
    py::fill_signature(c.collect_sig, "collect", {});
    for (int p = 0; p < c.def->nparams; ++p) {
      c.next_sig.names[p] = c.collect_sig.names[p] = c.def->params[p].name;
    }
    c.next_sig.count = c.collect_sig.count = c.def->nparams;
    const std::string next_sig = method_signature(*c.def, "next", false);
    const std::string collect_sig = method_signature(*c.def, "collect", true);
    // A name with the module part gives the class __module__ "builtins".
    const std::string qualified = "builtins." + c.name;
    py::TypeBuilder b(qualified.c_str(), "(ctx)");
    b.slot(Py_tp_new, reinterpret_cast<void*>(&new_entry))
        .methods({
            PyMethodDef{"next", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&next_entry)),
                        METH_FASTCALL | METH_KEYWORDS, py::signature_doc(next_sig.c_str())},
            PyMethodDef{"collect", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&collect_entry)),
                        METH_FASTCALL | METH_KEYWORDS, py::signature_doc(collect_sig.c_str())},
        });
    c.type = b.build();
  }
}

}  // namespace

void register_indicator_classes(PyObject* module) {
  build_classes();
  for (const auto& c : classes()) py::add_class(module, c.name.c_str(), c.type);
}

}  // namespace kv::lib
