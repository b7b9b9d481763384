#include "py/errors.hpp"

#include <new>

namespace kv::py {

void raise(PyObject* exc_type, const std::string& message) {
  PyErr_SetString(exc_type, message.c_str());
  throw PyErrorSet{};
}

void clear_only(std::initializer_list<PyObject*> kinds) {
  if (!PyErr_Occurred()) return;
  for (PyObject* kind : kinds) {
    if (PyErr_ExceptionMatches(kind)) {
      PyErr_Clear();
      return;
    }
  }
  throw PyErrorSet{};
}

std::string type_name_of(PyObject* obj) {
  // A metaclass may answer __name__ with anything: no name, or one that is no
  // text, gives "?".
  Ref name = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__"));
  const char* s = name ? PyUnicode_AsUTF8AndSize(name.get(), nullptr) : nullptr;
  if (!s) {
    clear_only({PyExc_AttributeError, PyExc_TypeError, PyExc_ValueError});
    return "?";
  }
  return s;
}

void raise_conversion(PyObject* obj, const char* target) {
  raise_type("'" + type_name_of(obj) + "' object cannot be converted to '" + target + "'");
}

namespace {

PyObject* exception_type_of(ErrKind kind) {
  switch (kind) {
    case ErrKind::Value: return PyExc_ValueError;
    case ErrKind::Overflow: return PyExc_OverflowError;
    case ErrKind::Index: return PyExc_IndexError;
    case ErrKind::System: return PyExc_OSError;
    case ErrKind::Runtime: break;
  }
  return PyExc_RuntimeError;
}

// OSError(errno, text) picks the subclass for the errno, as the interpreter's own calls do.
void set_os_error(int sys_errno, const std::string& message) {
  // The system's message is in the locale's encoding, which need not be UTF-8.
  Ref text = Ref::steal(PyUnicode_DecodeLocale(message.c_str(), "surrogateescape"));
  if (!text) return;
  Ref exc = Ref::steal(PyObject_CallFunction(PyExc_OSError, "iO", sys_errno, text.get()));
  if (exc) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
}

}  // namespace

void prefix_type_error(const char* name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  // An error set from C may be a bare message; the cause must be an exception instance.
  PyErr_NormalizeException(&type, &value, &tb);
  if (value && tb) PyException_SetTraceback(value, tb);
  Ref t = Ref::steal(type), v = Ref::steal(value), b = Ref::steal(tb);
  std::string inner;
  if (v) {
    // An error whose text cannot be had is prefixed with an empty text.
    Ref text = Ref::steal(PyObject_Str(v.get()));
    const char* s = text ? PyUnicode_AsUTF8AndSize(text.get(), nullptr) : nullptr;
    if (s)
      inner = s;
    else
      clear_only({PyExc_TypeError, PyExc_ValueError});
  }
  Ref msg = Ref::steal(PyUnicode_FromFormat("argument '%s': %s", name, inner.c_str()));
  if (!msg) return;
  Ref exc = Ref::steal(PyObject_CallFunctionObjArgs(PyExc_TypeError, msg.get(), nullptr));
  if (!exc) return;
  // Keep the original error as the cause, as chained exceptions do.
  if (v) {
    PyException_SetCause(exc.get(), v.release());
  }
  PyErr_SetObject(PyExc_TypeError, exc.get());
}

void set_error_from_current_exception() noexcept {
  try {
    throw;
  } catch (const PyErrorSet&) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
  } catch (const Error& e) {
    if (e.kind() == ErrKind::System)
      set_os_error(e.sys_errno(), e.message());
    else
      PyErr_SetString(exception_type_of(e.kind()), e.message().c_str());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unexpected native exception");
  }
}

}  // namespace kv::py
