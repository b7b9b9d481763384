#pragma once
// Raising, rewording and translating errors at the Python boundary.
#include <string>

#include "core/error.hpp"
#include "py/ref.hpp"

namespace kv::py {

[[noreturn]] void raise(PyObject* exc_type, const std::string& message);
[[noreturn]] inline void raise_type(const std::string& m) { raise(PyExc_TypeError, m); }
// TypeError "'<type>' object cannot be converted to '<target>'".
[[noreturn]] void raise_conversion(PyObject* obj, const char* target);
PyObject* exception_type_of(ErrKind kind);
// OSError for a failed system call (BrokenPipeError for EPIPE and so on).
[[noreturn]] void raise_os_error(int sys_errno);
std::string type_name_of(PyObject* obj);
// A TypeError that is set is re-raised as "argument '<name>': <message>"; other errors pass.
void prefix_type_error(const char* name);
// Translates the exception in flight into the Python error indicator. Call only in a catch block.
void set_error_from_current_exception() noexcept;

}  // namespace kv::py
