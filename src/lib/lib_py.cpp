// The one binding template of the indicator classes: every Incr_fn_* class is
// made from its table definition here; no indicator has a binding of its own.
#include "lib/lib_py.hpp"

#include <type_traits>
#include <vector>

#include "core/ctx_py.hpp"
#include "core/error.hpp"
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
};

struct PyIndicator {
  const ClassData* cls;
  std::unique_ptr<IndicatorState> state;
};

std::vector<ClassData>& classes() {
  static std::vector<ClassData> data;
  return data;
}

BoolNa opt_bool(PyObject* o) {
  if (o == Py_None) return rt::kNa;
  return py::to_bool(o) ? rt::kTrue : rt::kFalse;
}

std::vector<BoolNa> opt_bool_vector(PyObject* o) { return py::to_vector<BoolNa>(o, opt_bool); }

// The arguments of one call, starting from the definition's defaults: an
// omitted argument (or None, for the optional kinds) keeps its default. With
// `inputs` (a collect), series and condition arguments become its per-bar
// arrays instead.
Args convert_args(const IndicatorDef& def, const py::Args& a, CollectInputs* inputs) {
  Args out = def.defaults;
  for (int p = 0; p < def.nparams; ++p) {
    ArgValue& v = out[p];
    switch (def.params[p].kind) {
      case ParamKind::Series:
        if (!a.raw(p)) break;
        if (inputs)
          inputs->series[p] = a.convert(p, py::to_f64_vector);
        else
          v.f = a.f64(p);
        break;
      case ParamKind::Condition:
        if (!a.raw(p)) break;
        if (inputs)
          inputs->conditions[p] = a.convert(p, opt_bool_vector);
        else
          v.b = a.convert(p, opt_bool);
        break;
      case ParamKind::Length:
        if (auto x = a.optional(p, py::to_i64)) v.i = *x, v.present = true;
        break;
      case ParamKind::Factor:
        if (auto x = a.optional(p, py::to_f64)) v.f = *x;
        break;
      case ParamKind::Flag:
        if (auto x = a.optional(p, py::to_bool)) v.b = *x ? rt::kTrue : rt::kFalse;
        break;
      case ParamKind::PlainFloat:
        if (a.raw(p)) v.f = a.f64(p);
        break;
    }
  }
  return out;
}

// Results are built as new references straight from the step's values, each
// object made once; a failure leaves nothing behind.
PyObject* new_float(double v) { return Ref::check(PyFloat_FromDouble(v)).release(); }
PyObject* new_opt_int(const OptInt& i) {
  if (i.present) return Ref::check(PyLong_FromLongLong(i.value)).release();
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

// A kind outside the enumeration: nothing but a corrupt definition gives one.
[[noreturn]] void fail_result_kind() { fail_runtime("unknown result kind"); }

// One case per kind and no default, as in with_result_kind below.
template <ResultKind K>
PyObject* new_result(const Result& r) {
  switch (K) {
    case ResultKind::Float: return new_float(r.f[0]);
    case ResultKind::BoolNa: return new_bool_na(r.b);
    case ResultKind::OptInt:
    case ResultKind::Int: return new_opt_int(r.i);
    case ResultKind::Float2:
      return new_tuple([&] { return new_float(r.f[0]); }, [&] { return new_float(r.f[1]); });
    case ResultKind::FloatInt:
      return new_tuple([&] { return new_float(r.f[0]); }, [&] { return new_opt_int(r.i); });
    case ResultKind::Float3:
      return new_tuple([&] { return new_float(r.f[0]); }, [&] { return new_float(r.f[1]); },
                       [&] { return new_float(r.f[2]); });
  }
  fail_result_kind();
}

// The result list of a collect, each result written into its slot as the
// loop computes it.
template <ResultKind K>
class ResultList {
 public:
  void begin(uint64_t n) { list_ = py::new_list(static_cast<Py_ssize_t>(n)); }
  void push(const Result& r) { PyList_SetItem(list_.get(), next_++, new_result<K>(r)); }
  Ref release() { return std::move(list_); }

 private:
  Ref list_;
  Py_ssize_t next_ = 0;
};

template <ResultKind K>
Ref collect_list(const IndicatorDef& def, IndicatorState& state, const Args& scalars, const CollectInputs& inputs) {
  ResultList<K> results;
  run_collect(def, state, scalars, inputs, results);
  return results.release();
}

// Calls f with the kind as a constant, so each kind has its own conversion
// and its own collect loop and the kind is decided once per call. One case
// per kind and no default: a kind left out is a -Wswitch warning, an error
// in the builds with warnings as errors.
template <class F>
Ref with_result_kind(ResultKind kind, F&& f) {
  using K = ResultKind;
  switch (kind) {
    case K::Float: return f(std::integral_constant<K, K::Float>{});
    case K::BoolNa: return f(std::integral_constant<K, K::BoolNa>{});
    case K::OptInt: return f(std::integral_constant<K, K::OptInt>{});
    case K::Int: return f(std::integral_constant<K, K::Int>{});
    case K::Float2: return f(std::integral_constant<K, K::Float2>{});
    case K::FloatInt: return f(std::integral_constant<K, K::FloatInt>{});
    case K::Float3: return f(std::integral_constant<K, K::Float3>{});
  }
  fail_result_kind();
}

const ClassData& class_of(PyObject* self) {
  return *static_cast<PyIndicator*>(py::as_object(self)->value)->cls;
}

PyObject* next_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return py::guarded_ref([&] {
    const ClassData& cls = class_of(self);
    py::Args a(cls.next_sig, args, nargs, kwnames);
    py::ExclusiveRef<PyIndicator> ind(self);
    const Args values = convert_args(*cls.def, a, nullptr);
    const Result r = run_step(*cls.def, *ind->state, values);
    return with_result_kind(cls.def->result,
                            [&](auto kind) { return Ref::steal(new_result<decltype(kind)::value>(r)); });
  });
}

PyObject* collect_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return py::guarded_ref([&] {
    const ClassData& cls = class_of(self);
    py::Args a(cls.collect_sig, args, nargs, kwnames);
    py::ExclusiveRef<PyIndicator> ind(self);
    CollectInputs inputs;
    const Args scalars = convert_args(*cls.def, a, &inputs);
    // No collection may run (and with it Python code) while the loop holds the cursor.
    py::GcPause pause;
    return with_result_kind(cls.def->result, [&](auto kind) {
      return collect_list<decltype(kind)::value>(*cls.def, *ind->state, scalars, inputs);
    });
  });
}

const ClassData& class_for(PyTypeObject* type) {
  for (const auto& c : classes())
    if (c.info.type == type) return c;
  py::raise_type("unknown indicator class");
}

PyObject* new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return py::guarded_ref([&] {
    const ClassData& cls = class_for(type);
    py::Args a(cls.ctor_sig, args, kwargs);
    SharedCtx handle = a.convert(0, &ctx_record_of);
    return py::new_instance(cls.info, PyIndicator{&cls, new_state(*cls.def, std::move(handle))});
  });
}

// The parameters as the text signature of next or collect shows them: "=None"
// where None stands for leaving the argument out, "=..." where None is refused.
std::vector<py::Param> shown_params(const IndicatorDef& def, bool collecting) {
  std::vector<py::Param> params;
  for (int p = 0; p < def.nparams; ++p) {
    const ParamKind k = def.params[p].kind;
    const bool none_refused =
        k == ParamKind::Series || k == ParamKind::PlainFloat || (collecting && k == ParamKind::Condition);
    params.emplace_back(def.params[p].name, none_refused ? "..." : "None");
  }
  return params;
}

void build_class(ClassData& c, const IndicatorDef& def) {
  c.def = &def;
  c.info.unsendable_name = def.class_name;
  c.info.destroy = &py::destroy_value<PyIndicator>;
  // A name with the module part gives the class __module__ "builtins".
  const std::string qualified = std::string("builtins.") + def.class_name;
  py::TypeBuilder b(qualified.c_str());
  b.constructor(&new_entry, c.ctor_sig, {"ctx"})
      .methods({
          PyMethodDef{"next", py::as_cfunction(&next_entry), METH_FASTCALL | METH_KEYWORDS,
                      py::declare(c.next_sig, "next", shown_params(def, false), py::Receiver::Self)},
          PyMethodDef{"collect", py::as_cfunction(&collect_entry), METH_FASTCALL | METH_KEYWORDS,
                      py::declare(c.collect_sig, "collect", shown_params(def, true), py::Receiver::Self)},
      });
  py::register_type(b, c.info);
}

// Built once per process, into a vector that becomes the classes only when
// every class is made: a failed build leaves nothing half made, so a later
// import starts again. The move keeps each element where it is, and objects
// point to their element.
void build_classes() {
  if (!classes().empty()) return;
  const IndicatorTable table = indicator_table();
  std::vector<ClassData> made(static_cast<size_t>(table.count));
  for (int i = 0; i < table.count; ++i) build_class(made[i], *table.defs[i]);
  classes() = std::move(made);
}

}  // namespace

void register_indicator_classes(PyObject* module) {
  build_classes();
  for (const auto& c : classes()) py::add_class(module, c.def->class_name, c.info.type);
}

}  // namespace kv::lib
