#pragma once
// Owned references. A raw PyObject* is a borrowed reference, never released:
// it is used only while something else keeps the object alive (an argument of
// the call, an item of a tuple the call holds). An object read from where
// Python code can replace it (sys.modules, a module or object attribute, a
// list or dict item) is held in a Ref (the new reference of the lookup, or
// Ref::borrow of a borrowed one) for as long as it is used.
#include <utility>

#include "py/python.hpp"

namespace kv::py {

// Thrown when the Python error indicator is already set; the entry point returns NULL.
struct PyErrorSet {};

class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* p) { return Ref(p); }
  // Steal a new reference from an API call; a NULL result means an error is set.
  static Ref check(PyObject* p) {
    if (!p) throw PyErrorSet{};
    return Ref(p);
  }
  static Ref borrow(PyObject* p) {
    Py_XINCREF(p);
    return Ref(p);
  }
  Ref(const Ref& o) : p_(o.p_) { Py_XINCREF(p_); }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }

  PyObject* get() const { return p_; }
  PyObject* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit Ref(PyObject* p) : p_(p) {}
  PyObject* p_ = nullptr;
};

}  // namespace kv::py
