#pragma once
// Argument binding for METH_FASTCALL|METH_KEYWORDS (and tp_new's tuple/dict):
// positional-or-keyword parameters from a static list of names, the missing,
// duplicate and unknown argument errors, and per-argument error wording.
#include <optional>
#include <string>

#include "py/convert.hpp"
#include "py/errors.hpp"
#include "py/signature.hpp"

namespace kv::py {

class Args {
 public:
  // Positional arguments are bound in place; keywords, when there are any, by name.
  Args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) : sig_(sig) {
    if (nargs > sig.count) fail_arity(nargs);
    bind_positional(args, nargs);
    if (kwnames) bind_keywords(args + nargs, kwnames);
  }
  Args(const Signature& sig, PyObject* tuple, PyObject* dict);

  // Borrowed argument, or nullptr when it was left out.
  PyObject* raw(int i) const { return slots_[i]; }
  bool given(int i) const { return slots_[i] != nullptr && slots_[i] != Py_None; }
  const char* name(int i) const { return sig_.names[i]; }
  // The argument, or TypeError when a required one is missing.
  PyObject* required(int i) const {
    if (!slots_[i]) fail_missing(i);
    return slots_[i];
  }

  // Runs a converter on argument i; a TypeError it raises is prefixed with the name.
  template <class F>
  auto convert(int i, F&& f) const -> decltype(f(static_cast<PyObject*>(nullptr))) {
    PyObject* value = required(i);
    try {
      return f(value);
    } catch (const PyErrorSet&) {
      prefix_type_error(name(i));
      throw;
    }
  }
  // None or omitted give nullopt.
  template <class F>
  auto optional(int i, F&& f) const -> std::optional<decltype(f(static_cast<PyObject*>(nullptr)))> {
    if (!given(i)) return std::nullopt;
    return convert(i, std::forward<F>(f));
  }

  double f64(int i) const { return convert(i, to_f64); }
  uint64_t u64(int i) const { return convert(i, to_u64); }
  bool boolean(int i) const { return convert(i, to_bool); }
  std::string text(int i) const { return convert(i, to_text); }
  UtcDateTime instant(int i) const { return convert(i, to_instant); }

 private:
  // Written out: a loop here becomes a call to memcpy, dear for two or three pointers.
  void bind_positional(PyObject* const* args, Py_ssize_t nargs) {
    static_assert(kMaxArgs == 8);
    switch (nargs) {
      case 8: slots_[7] = args[7]; [[fallthrough]];
      case 7: slots_[6] = args[6]; [[fallthrough]];
      case 6: slots_[5] = args[5]; [[fallthrough]];
      case 5: slots_[4] = args[4]; [[fallthrough]];
      case 4: slots_[3] = args[3]; [[fallthrough]];
      case 3: slots_[2] = args[2]; [[fallthrough]];
      case 2: slots_[1] = args[1]; [[fallthrough]];
      case 1: slots_[0] = args[0]; [[fallthrough]];
      default: break;
    }
  }
  void bind_keywords(PyObject* const* values, PyObject* kwnames);
  void bind_keyword(PyObject* key, PyObject* value);
  [[noreturn]] void fail_arity(Py_ssize_t given) const;
  [[noreturn]] void fail_missing(int i) const;

  const Signature& sig_;
  PyObject* slots_[kMaxArgs] = {};
};

// Converters that wrap a TypeError with a property name, for setters.
template <class F>
auto convert_named(const char* name, PyObject* value, F&& f) -> decltype(f(value)) {
  try {
    return f(value);
  } catch (const PyErrorSet&) {
    prefix_type_error(name);
    throw;
  }
}

}  // namespace kv::py
