#pragma once
// Bulk reads of numpy arrays and pandas Series: their data is copied at once
// instead of converting element by element. Only exact types qualify (a
// subclass may iterate differently), and each reader gives exactly the values
// that iteration would give; anything else is left to the per-element path.
#include <cstring>
#include <span>
#include <vector>

#include "py/ref.hpp"

namespace kv::py {

// Whether `o` is exactly a numpy array: its type is numpy's own C array type,
// known by its C name, which Python code can neither fake nor rebind. Only
// such an object is trusted with the address its data is copied from.
bool is_ndarray(PyObject* o);

// The pandas types that qualify for the bulk reads. They are taken from
// sys.modules: nothing here imports pandas, and an object of a module that
// was never imported cannot be one of its types.
struct ArrayTypes {
  Ref series;  // pandas.Series
  Ref nat;     // type of pandas.NaT

  static ArrayTypes lookup();
  bool is_series(PyObject* o) const { return is_exactly(o, series); }
  bool is_nat(PyObject* o) const { return is_exactly(o, nat); }

 private:
  static bool is_exactly(PyObject* o, const Ref& type) {
    return type && Py_TYPE(o) == reinterpret_cast<PyTypeObject*>(type.get());
  }
};

// A one-dimensional numpy array's bytes, when its dtype text is one of
// `accepted` (its index goes to `which`); empty, with no error set, for any
// other object. The bytes are an immutable copy in element order, so no later
// Python call can change what is read from them. An error while copying
// (MemoryError above all) propagates.
Ref array_bytes(PyObject* values, std::span<const char* const> accepted, size_t& which);

// Raw 8-byte elements kept in an immutable bytes object.
struct Raw8 {
  Ref bytes;
  const char* data = nullptr;
  size_t size = 0;

  explicit Raw8(Ref b);
  template <class T>
  T at(size_t i) const {
    static_assert(sizeof(T) == 8);
    T v;
    std::memcpy(&v, data + i * 8, 8);
    return v;
  }
};

// A sequence of floats (to_f64_vector with the types already looked up): a
// contiguous float64 array is copied from its memory, another one-dimensional
// float64 array through its bytes, anything else element by element.
std::vector<double> float64_values(PyObject* o, const ArrayTypes& k);

}  // namespace kv::py
