#include "py/arrays.hpp"

#include <bit>
#include <optional>

#include "py/convert.hpp"
#include "py/errors.hpp"

namespace kv::py {

namespace {

// An item of a dict, borrowed; null when absent. An error of the lookup (a
// key whose comparison raises) propagates.
PyObject* item(PyObject* dict, const char* key) {
  Ref k = Ref::check(PyUnicode_FromString(key));
  PyObject* v = PyDict_GetItemWithError(dict, k.get());
  if (!v && PyErr_Occurred()) throw PyErrorSet{};
  return v;
}

// A module that is already imported, or empty; nothing here imports.
Ref imported_module(const char* name) {
  PyObject* found = item(PyImport_GetModuleDict(), name);  // borrowed
  // Owned at once: reading its attributes may run code that replaces the entry
  // (a lazy-import shim does), which would free a module held only borrowed.
  return found == Py_None ? Ref() : Ref::borrow(found);
}

// The numpy array behind a pandas Series, or the array itself; empty otherwise.
Ref array_values(PyObject* o, const ArrayTypes& k) {
  if (is_ndarray(o)) return Ref::borrow(o);
  return k.is_series(o) ? attr_if_any(o, "values") : Ref();
}

// The index in `accepted` of a one-dimensional numpy array's dtype text; none
// for any other object. numpy's own array answers these lookups itself, so an
// error from one is a real error, not a sign that the bulk read does not apply.
std::optional<size_t> dtype_index(PyObject* values, std::span<const char* const> accepted) {
  static_assert(std::endian::native == std::endian::little, "the dtype texts read here are little-endian");
  if (!values || !is_ndarray(values)) return std::nullopt;
  Ref ndim = Ref::check(PyObject_GetAttrString(values, "ndim"));
  const long n = PyLong_AsLong(ndim.get());
  if (n == -1 && PyErr_Occurred()) throw PyErrorSet{};
  if (n != 1) return std::nullopt;
  Ref dtype = Ref::check(PyObject_GetAttrString(values, "dtype"));
  Ref text = Ref::check(PyObject_GetAttrString(dtype.get(), "str"));
  if (!PyUnicode_Check(text.get())) return std::nullopt;
  for (size_t i = 0; i < accepted.size(); ++i)
    if (PyUnicode_CompareWithASCIIString(text.get(), accepted[i]) == 0) return i;
  return std::nullopt;
}

// tobytes copies in element order, strided views included.
Ref element_bytes(PyObject* values) { return Ref::check(PyObject_CallMethod(values, "tobytes", nullptr)); }

}  // namespace

bool is_ndarray(PyObject* o) {
  static CTypeName ndarray("numpy", "ndarray");
  return ndarray.names(Py_TYPE(o));
}

ArrayTypes ArrayTypes::lookup() {
  ArrayTypes k;
  if (Ref pandas = imported_module("pandas")) {
    k.series = attr_if_any(pandas.get(), "Series");
    if (Ref nat = attr_if_any(pandas.get(), "NaT"))
      k.nat = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(nat.get())));
  }
  return k;
}

Ref array_bytes(PyObject* values, std::span<const char* const> accepted, size_t& which) {
  const std::optional<size_t> i = dtype_index(values, accepted);
  if (!i) return Ref();
  which = *i;
  return element_bytes(values);
}

Raw8::Raw8(Ref b) : bytes(std::move(b)) {
  char* p = nullptr;
  Py_ssize_t n = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &p, &n) < 0) throw PyErrorSet{};
  data = p;
  size = static_cast<size_t>(n) / 8;
}

namespace {

// A C-contiguous one-dimensional float64 numpy array copied straight from its
// memory, which its array interface names. The interface is numpy's own dict
// of plain values, so nothing runs between reading the address and copying,
// and `values` keeps the memory alive.
bool copy_contiguous(PyObject* values, std::vector<double>& out) {
  Ref face = Ref::check(PyObject_GetAttrString(values, "__array_interface__"));
  if (!PyDict_CheckExact(face.get())) return false;
  PyObject* type = item(face.get(), "typestr");
  PyObject* strides = item(face.get(), "strides");
  PyObject* shape = item(face.get(), "shape");
  PyObject* data = item(face.get(), "data");
  if (!type || !PyUnicode_Check(type) || PyUnicode_CompareWithASCIIString(type, "<f8") != 0) return false;
  if (strides != Py_None || !shape || !PyTuple_Check(shape) || PyTuple_Size(shape) != 1) return false;
  if (!data || !PyTuple_Check(data) || PyTuple_Size(data) != 2) return false;
  PyObject* length = PyTuple_GetItem(shape, 0);
  PyObject* address = PyTuple_GetItem(data, 0);
  if (!PyLong_CheckExact(length) || !PyLong_CheckExact(address)) return false;
  const Py_ssize_t n = PyLong_AsSsize_t(length);
  const void* p = PyLong_AsVoidPtr(address);
  if (PyErr_Occurred()) throw PyErrorSet{};
  if (n < 0 || (n > 0 && !p)) return false;
  out.resize(static_cast<size_t>(n));
  if (n) std::memcpy(out.data(), p, out.size() * sizeof(double));  // memcpy: the memory may be unaligned
  return true;
}

}  // namespace

std::vector<double> float64_values(PyObject* o, const ArrayTypes& k) {
  static const char* const kFloat64[] = {"<f8"};
  Ref values = array_values(o, k);
  // Only a float64 array qualifies: its bytes are exactly the floats that iteration would give.
  if (!dtype_index(values.get(), kFloat64)) return to_vector<double>(o, to_f64);
  std::vector<double> out;
  if (copy_contiguous(values.get(), out)) return out;
  const Raw8 raw(element_bytes(values.get()));
  out.resize(raw.size);
  if (raw.size) std::memcpy(out.data(), raw.data, raw.size * 8);
  return out;
}

std::vector<double> to_f64_vector(PyObject* o) {
  // Lists and tuples, the common case, skip the type lookup. A float element
  // of an exact list or tuple is read without running Python code, so it
  // needs no reference of its own while it is read.
  if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
    const bool is_list = PyList_CheckExact(o);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(is_list ? PyList_Size(o) : PyTuple_Size(o)));
    for (Py_ssize_t i = 0; i < (is_list ? PyList_Size(o) : PyTuple_Size(o)); ++i) {
      PyObject* item = is_list ? PyList_GetItem(o, i) : PyTuple_GetItem(o, i);
      if (PyFloat_CheckExact(item)) {
        out.push_back(PyFloat_AsDouble(item));
      } else {
        Ref owned = Ref::borrow(item);
        out.push_back(to_f64(owned.get()));
      }
    }
    return out;
  }
  if (PyList_Check(o) || PyTuple_Check(o)) return to_vector<double>(o, to_f64);
  return float64_values(o, ArrayTypes::lookup());
}

}  // namespace kv::py
