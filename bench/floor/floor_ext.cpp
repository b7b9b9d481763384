// Floors that the benchmarks measure against, built the way the library is
// (limited API): an empty two-argument METH_FASTCALL method of a tiny type,
// the floor of any per-bar API from Python; and the building of a list of
// tuples from doubles already computed, the floor of a multi-value collect.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Floor {
  PyObject_HEAD
};

PyObject* floor_next(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) { Py_RETURN_NONE; }

PyMethodDef floor_methods[] = {
    {"next", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&floor_next)), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyObject* element(double v, bool as_int) {
  return as_int ? PyLong_FromLongLong(static_cast<long long>(v)) : PyFloat_FromDouble(v);
}

// tuple_list(values, width, last_is_int): a list of tuples of `width`
// elements from the doubles packed in the bytes `values`, the last element of
// each an int when last_is_int, made with the calls a collect makes
// (PyTuple_New, then each element into its slot) and the collector paused.
PyObject* tuple_list(PyObject*, PyObject* args) {
  PyObject* bytes;
  int width, last_is_int;
  if (!PyArg_ParseTuple(args, "Oip", &bytes, &width, &last_is_int)) return nullptr;
  char* data;
  Py_ssize_t size;
  if (width < 1 || PyBytes_AsStringAndSize(bytes, &data, &size) < 0) return PyErr_Format(PyExc_ValueError, "bad values");
  const Py_ssize_t n = size / static_cast<Py_ssize_t>(sizeof(double) * width);
  const bool was_enabled = PyGC_Disable() == 1;
  PyObject* list = PyList_New(n);
  for (Py_ssize_t i = 0; list && i < n; ++i) {
    PyObject* t = PyTuple_New(width);
    for (int k = 0; t && k < width; ++k) {
      double v;
      std::memcpy(&v, data + (i * width + k) * sizeof(double), sizeof v);
      PyObject* e = element(v, last_is_int && k == width - 1);
      if (!e) Py_CLEAR(t);
      else PyTuple_SetItem(t, k, e);
    }
    if (!t) Py_CLEAR(list);
    else PyList_SetItem(list, i, t);
  }
  if (was_enabled) PyGC_Enable();
  return list;
}

// float_list(values): a list of floats from the doubles packed in the bytes `values`.
PyObject* float_list(PyObject*, PyObject* bytes) {
  char* data;
  Py_ssize_t size;
  if (PyBytes_AsStringAndSize(bytes, &data, &size) < 0) return nullptr;
  const Py_ssize_t n = size / static_cast<Py_ssize_t>(sizeof(double));
  PyObject* list = PyList_New(n);
  for (Py_ssize_t i = 0; list && i < n; ++i) {
    double v;
    std::memcpy(&v, data + i * sizeof(double), sizeof v);
    PyObject* e = PyFloat_FromDouble(v);
    if (!e) Py_CLEAR(list);
    else PyList_SetItem(list, i, e);
  }
  return list;
}

// read_floats(list): reads a list of floats into a fresh array of doubles, then frees it.
PyObject* read_floats(PyObject*, PyObject* list) {
  const Py_ssize_t n = PyList_Size(list);
  if (n < 0) return nullptr;
  double* out = static_cast<double*>(malloc(static_cast<size_t>(n) * sizeof(double) + 1));
  if (!out) return PyErr_NoMemory();
  for (Py_ssize_t i = 0; i < n; ++i) {
    out[i] = PyFloat_AsDouble(PyList_GetItem(list, i));
    if (out[i] == -1.0 && PyErr_Occurred()) {
      free(out);
      return nullptr;
    }
  }
  volatile double sink = n ? out[n - 1] : 0.0;
  (void)sink;
  free(out);
  Py_RETURN_NONE;
}

PyMethodDef module_functions[] = {
    {"float_list", &float_list, METH_O, nullptr},
    {"read_floats", &read_floats, METH_O, nullptr},
    {"tuple_list", &tuple_list, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot floor_slots[] = {{Py_tp_methods, floor_methods}, {Py_tp_new, reinterpret_cast<void*>(&PyType_GenericNew)}, {0, nullptr}};
PyType_Spec floor_spec = {"kelvane_bench_floor.Floor", sizeof(Floor), 0, Py_TPFLAGS_DEFAULT, floor_slots};

PyModuleDef floor_module = {PyModuleDef_HEAD_INIT, "kelvane_bench_floor", "", 0, module_functions, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_kelvane_bench_floor() {
  PyObject* m = PyModule_Create(&floor_module);
  if (!m) return nullptr;
  PyObject* t = PyType_FromSpec(&floor_spec);
  if (!t || PyModule_AddObject(m, "Floor", t) < 0) {
    Py_XDECREF(t);
    Py_DECREF(m);
    return nullptr;
  }
  return m;
}
