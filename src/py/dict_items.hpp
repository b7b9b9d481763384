#pragma once
// Walking a dict while Python code runs on its items (a key's __index__, say).
#include "py/errors.hpp"

namespace kv::py {

// Calls f(key, value) for each item of `dict`, holding both while f runs, so
// f may change the dict without freeing them. As in the interpreter's own dict
// iteration, a change of the dict's size, or more items than it had, raises
// RuntimeError: keys inserted on the way would otherwise keep the walk going.
template <class F>
void for_each_item(PyObject* dict, F&& f) {
  const Py_ssize_t size = PyDict_Size(dict);
  Py_ssize_t pos = 0, walked = 0;
  PyObject *key, *value;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    if (++walked > size) raise(PyExc_RuntimeError, "dictionary keys changed during iteration");
    const Ref held_key = Ref::borrow(key), held_value = Ref::borrow(value);
    f(held_key.get(), held_value.get());
    if (PyDict_Size(dict) != size) raise(PyExc_RuntimeError, "dictionary changed size during iteration");
  }
}

}  // namespace kv::py
