#pragma once
// Property accessors for the plain data members of a bound value class. A
// getter copies the member under a shared borrow and makes the Python object
// once the borrow is released; a setter converts the value first, so a refused
// value changes nothing, and then writes it under an exclusive borrow.
//   py::property<&py::get_float<&Sym::min_tick>, &py::set_float<&Sym::min_tick, kMinTick>>("min_tick")
#include <optional>
#include <string>
#include <utility>

#include "py/args.hpp"
#include "py/convert.hpp"
#include "py/object.hpp"

namespace kv::py {

template <class Member>
struct MemberOf;
template <class Owner_, class Value_>
struct MemberOf<Value_ Owner_::*> {
  using Owner = Owner_;
  using Value = Value_;
};

template <auto Field>
using FieldOwner = typename MemberOf<decltype(Field)>::Owner;
template <auto Field>
using FieldValue = typename MemberOf<decltype(Field)>::Value;

template <auto Field>
FieldValue<Field> read_field(PyObject* self) {
  SharedRef<FieldOwner<Field>> r(self);
  return (*r).*Field;
}

template <auto Field>
void write_field(PyObject* self, FieldValue<Field> value) {
  ExclusiveRef<FieldOwner<Field>> r(self);
  (*r).*Field = std::move(value);
}

// None sets an optional member to absent; anything else is converted by `convert`.
template <class T, class F>
std::optional<T> convert_optional(const char* name, PyObject* value, F&& convert) {
  if (value == Py_None) return std::nullopt;
  return convert_named(name, value, convert);
}

template <auto Field>
Ref get_float(PyObject* self) {
  return from_f64(read_field<Field>(self));
}

template <auto Field, const char* Name>
void set_float(PyObject* self, PyObject* value) {
  write_field<Field>(self, convert_named(Name, value, to_f64));
}

template <auto Field>
Ref get_u64(PyObject* self) {
  return from_u64(read_field<Field>(self));
}

template <auto Field>
Ref get_opt_text(PyObject* self) {
  return from_opt_text(read_field<Field>(self));
}

template <auto Field, const char* Name>
void set_opt_text(PyObject* self, PyObject* value) {
  write_field<Field>(self, convert_optional<std::string>(Name, value, to_text));
}

template <auto Field>
Ref get_opt_instant(PyObject* self) {
  return from_opt_instant(read_field<Field>(self));
}

template <auto Field, const char* Name>
void set_opt_instant(PyObject* self, PyObject* value) {
  write_field<Field>(self, convert_optional<UtcDateTime>(Name, value, to_instant));
}

}  // namespace kv::py
