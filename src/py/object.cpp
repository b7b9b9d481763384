#include "py/object.hpp"

namespace kv::py {

void fail_unsendable(Object* o) {
  fail_runtime(std::string(o->info->unsendable_name) + " is unsendable, but sent to another thread");
}

void object_dealloc(PyObject* self) {
  Object* o = as_object(self);
  PyTypeObject* tp = Py_TYPE(self);
  if (o->value) {
    if (o->info->unsendable_name && o->thread != PyThread_get_thread_ident()) {
      // The value shares single-thread state (the cursor record): freeing it
      // here could race its owner thread, so it is leaked and reported.
      PyObject *type, *value, *tb;
      PyErr_Fetch(&type, &value, &tb);
      PyErr_Format(PyExc_RuntimeError, "%s is unsendable, but is being dropped on another thread",
                   o->info->unsendable_name);
      PyErr_WriteUnraisable(nullptr);
      PyErr_Restore(type, value, tb);
    } else {
      o->info->destroy(o->value);
    }
    o->value = nullptr;
  }
  freefunc free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
  free_fn(self);
  Py_DECREF(tp);
}

}  // namespace kv::py
