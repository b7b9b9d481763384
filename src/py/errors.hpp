#pragma once
// Raising, rewording and translating errors at the Python boundary.
#include <initializer_list>
#include <string>

#include "core/error.hpp"
#include "py/ref.hpp"

namespace kv::py {

[[noreturn]] void raise(PyObject* exc_type, const std::string& message);
[[noreturn]] inline void raise_type(const std::string& m) { raise(PyExc_TypeError, m); }
// TypeError "'<type>' object cannot be converted to '<target>'".
[[noreturn]] void raise_conversion(PyObject* obj, const char* target);
std::string type_name_of(PyObject* obj);  // "?" for a type that gives no usable name
// Where a call fails because its way does not apply (an absent attribute, a
// value of another kind) and the caller then tries another way: the error in
// flight is cleared when it is one of `kinds`, or a subclass of one. Any other
// error (KeyboardInterrupt, MemoryError, ...) stays set and is thrown as
// PyErrorSet. Nothing happens when no error is set.
void clear_only(std::initializer_list<PyObject*> kinds);
// A TypeError that is set is re-raised as "argument '<name>': <message>"; other errors pass.
void prefix_type_error(const char* name);
// Translates the exception in flight into the Python error indicator. Call only in a catch block.
void set_error_from_current_exception() noexcept;

// The body of every entry point: a C++ exception it throws becomes the Python
// error, and the entry returns `on_error` (NULL, -1) in place of its result.
template <class R, class F>
R guarded(R on_error, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    set_error_from_current_exception();
    return on_error;
  }
}

// An entry whose body makes a new reference: the object, or NULL with the error set.
template <class F>
PyObject* guarded_ref(F&& body) noexcept {
  return guarded<PyObject*>(nullptr, [&] { return body().release(); });
}

}  // namespace kv::py
