// The floor of any per-bar API from Python: an empty two-argument method of a
// tiny extension type, built the same way (limited API, METH_FASTCALL).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {

struct Floor {
  PyObject_HEAD
};

PyObject* floor_next(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) { Py_RETURN_NONE; }

PyMethodDef floor_methods[] = {
    {"next", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&floor_next)), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot floor_slots[] = {{Py_tp_methods, floor_methods}, {Py_tp_new, reinterpret_cast<void*>(&PyType_GenericNew)}, {0, nullptr}};
PyType_Spec floor_spec = {"kelvane_bench_floor.Floor", sizeof(Floor), 0, Py_TPFLAGS_DEFAULT, floor_slots};

PyModuleDef floor_module = {PyModuleDef_HEAD_INIT, "kelvane_bench_floor", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};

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
