#include "py/object.hpp"

#include <new>

namespace kv::py {

namespace {

// Reports the drop of `self` on a thread that does not own it, naming the
// object. The hook may keep it (sys.unraisablehook's argument holds it), so
// it is brought back to life for the call, as the interpreter does for a
// finalizer; true when something still holds it afterwards.
bool report_foreign_drop(PyObject* self, const char* unsendable_name) {
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  Py_SET_REFCNT(self, 1);
  PyErr_Format(PyExc_RuntimeError, "%s is unsendable, but is being dropped on another thread", unsendable_name);
  PyErr_WriteUnraisable(self);
  PyErr_Restore(type, value, tb);
  // Not a decref: reaching zero must not enter this deallocation again.
  Py_SET_REFCNT(self, Py_REFCNT(self) - 1);
  return Py_REFCNT(self) > 0;
}

}  // namespace

Ref allocate(const ClassInfo& record) {
  Ref obj = Ref::check(PyType_GenericAlloc(record.type, 0));
  Object* o = as_object(obj.get());
  o->value = nullptr;
  o->info = &record;
  o->thread = PyThread_get_thread_ident();
  new (&o->borrow) BorrowFlag();
  return obj;
}

void fail_unsendable(Object* o) {
  fail_runtime(std::string(o->info->unsendable_name) + " is unsendable, but sent to another thread");
}

void object_dealloc(PyObject* self) {
  Object* o = as_object(self);
  PyTypeObject* tp = Py_TYPE(self);
  if (o->value) {
    if (o->info->unsendable_name && o->thread != PyThread_get_thread_ident()) {
      // Kept alive by the report: the object stays whole, bound to its thread.
      if (report_foreign_drop(self, o->info->unsendable_name)) return;
      // The value shares single-thread state (the cursor record): freeing it
      // here could race its owner thread, so it is leaked.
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
