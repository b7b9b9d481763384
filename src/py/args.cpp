/*
 * Binds Python call arguments to a Signature's slots, by position and then by keyword name. Too
 * many, duplicate, unexpected and missing arguments each raise TypeError in Python's usual
 * wording. Every failure sets the Python error first and then throws PyErrorSet.
 */
#include "py/args.hpp"

namespace kv::py {

void Args::bind_keywords(PyObject* const* values, PyObject* kwnames) {
  const Py_ssize_t nk = PyTuple_Size(kwnames);
  // Keyword values follow the positional ones in the same vector, in the order of the kwnames
  // tuple.
  for (Py_ssize_t k = 0; k < nk; ++k) bind_keyword(PyTuple_GetItem(kwnames, k), values[k]);
}

Args::Args(const Signature& sig, PyObject* tuple, PyObject* dict) : sig_(sig) {
  // tp_new may pass a null tuple, which counts as no positional arguments.
  const Py_ssize_t nargs = tuple ? PyTuple_Size(tuple) : 0;
  if (nargs > sig.count) fail_arity(nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) slots_[i] = PyTuple_GetItem(tuple, i);
  if (dict) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &pos, &key, &value)) bind_keyword(key, value);
  }
}

void Args::bind_keyword(PyObject* key, PyObject* value) {
  for (int i = 0; i < sig_.count; ++i) {
    if (PyUnicode_CompareWithASCIIString(key, sig_.names[i]) == 0) {
      // A slot already filled, by position or by an earlier keyword, makes this a duplicate.
      if (slots_[i]) {
        PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", sig_.function, sig_.names[i]);
        throw PyErrorSet{};
      }
      slots_[i] = value;
      return;
    }
  }
  // Reached only when no name in the signature matches exactly.
  PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", sig_.function, key);
  throw PyErrorSet{};
}

void Args::fail_arity(Py_ssize_t given) const {
  PyErr_Format(PyExc_TypeError, "%s() takes %d positional argument%s but %zd %s given", sig_.function, sig_.count,
               sig_.count == 1 ? "" : "s", given, given == 1 ? "was" : "were");
  throw PyErrorSet{};
}

void Args::fail_missing(int i) const {
  PyErr_Format(PyExc_TypeError, "%s() missing 1 required positional argument: '%s'", sig_.function, sig_.names[i]);
  throw PyErrorSet{};
}

}  // namespace kv::py
