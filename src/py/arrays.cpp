#include "py/arrays.hpp"

#include <bit>

#include "py/convert.hpp"

namespace kv::py {

namespace {

// An attribute, or empty with no error set.
Ref attr(PyObject* o, const char* name) {
  Ref v = Ref::steal(PyObject_GetAttrString(o, name));
  if (!v) PyErr_Clear();
  return v;
}

// The numpy array behind a pandas Series, or the array itself; empty otherwise.
Ref array_values(PyObject* o, const ArrayTypes& k) {
  if (k.is_ndarray(o)) return Ref::borrow(o);
  return k.is_series(o) ? attr(o, "values") : Ref();
}

}  // namespace

ArrayTypes ArrayTypes::lookup() {
  ArrayTypes k;
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  if (PyObject* pandas = PyDict_GetItemString(modules, "pandas"); pandas && pandas != Py_None) {
    k.series = attr(pandas, "Series");
    Ref nat = attr(pandas, "NaT");
    if (nat) k.nat = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(nat.get())));
  }
  if (PyObject* numpy = PyDict_GetItemString(modules, "numpy"); numpy && numpy != Py_None)
    k.ndarray = attr(numpy, "ndarray");
  // Its data is copied from the address it reports: only numpy's own array
  // type, which is defined in C, is trusted with that; a class made in Python
  // under the name could report any address.
  if (k.ndarray && (!PyType_Check(k.ndarray.get()) ||
                    (PyType_GetFlags(reinterpret_cast<PyTypeObject*>(k.ndarray.get())) & Py_TPFLAGS_HEAPTYPE)))
    k.ndarray = Ref();
  return k;
}

Ref array_bytes(PyObject* values, const ArrayTypes& k, std::span<const char* const> accepted, size_t& which) {
  static_assert(std::endian::native == std::endian::little, "the dtype texts read here are little-endian");
  if (!values || !k.is_ndarray(values)) return Ref();
  Ref ndim = attr(values, "ndim");
  if (!ndim || !PyLong_Check(ndim.get()) || PyLong_AsLong(ndim.get()) != 1) {
    PyErr_Clear();  // an overflowing ndim
    return Ref();
  }
  Ref dtype = attr(values, "dtype");
  Ref text = dtype ? attr(dtype.get(), "str") : Ref();
  if (!text || !PyUnicode_Check(text.get())) return Ref();
  for (which = 0; which < accepted.size(); ++which)
    if (PyUnicode_CompareWithASCIIString(text.get(), accepted[which]) == 0) break;
  if (which == accepted.size()) return Ref();
  // tobytes copies in element order, strided views included.
  Ref bytes = Ref::steal(PyObject_CallMethod(values, "tobytes", nullptr));
  if (!bytes || !PyBytes_Check(bytes.get())) {
    PyErr_Clear();
    return Ref();
  }
  return bytes;
}

Raw8::Raw8(Ref b) : bytes(std::move(b)) {
  char* p = nullptr;
  Py_ssize_t n = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &p, &n) < 0) throw PyErrorSet{};
  data = p;
  size = static_cast<size_t>(n) / 8;
}

namespace {

// An item of a dict of known layout, borrowed; null when absent.
PyObject* item(PyObject* dict, const char* key) { return PyDict_GetItemString(dict, key); }

// A C-contiguous one-dimensional float64 array copied straight from its memory,
// which numpy's array interface names. Nothing runs between reading the
// address and copying, and `values` keeps the memory alive.
bool copy_contiguous(PyObject* values, std::vector<double>& out) {
  Ref face = attr(values, "__array_interface__");
  if (!face || !PyDict_Check(face.get())) return false;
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
  if (n < 0 || (n > 0 && !p) || PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  out.resize(static_cast<size_t>(n));
  if (n) std::memcpy(out.data(), p, out.size() * sizeof(double));  // memcpy: the memory may be unaligned
  return true;
}

}  // namespace

std::vector<double> float64_values(PyObject* o, const ArrayTypes& k) {
  static const char* const kFloat64[] = {"<f8"};
  Ref values = array_values(o, k);
  if (!values || !k.is_ndarray(values.get())) return to_vector<double>(o, to_f64);
  std::vector<double> out;
  if (copy_contiguous(values.get(), out)) return out;
  size_t which = 0;
  // float64 bytes are exactly the floats that iteration would give.
  if (Ref bytes = array_bytes(values.get(), k, kFloat64, which)) {
    const Raw8 raw(std::move(bytes));
    out.resize(raw.size);
    if (raw.size) std::memcpy(out.data(), raw.data, raw.size * 8);
    return out;
  }
  return to_vector<double>(o, to_f64);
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
