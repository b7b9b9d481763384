#pragma once
// Properties of the plain data members of a bound value class, each declared
// once by member and name: the name gives the property, its setter's error
// prefix ("argument '<name>': ...") and the member's key in the class's dict.
//   constexpr py::FieldDef<Sym> kFields[] = {py::field<&Sym::min_tick>("min_tick"), ...};
//   b.properties(py::properties_of(kFields));  ...  py::dict_of(kFields, sym)
// A getter copies the member under a shared borrow and makes the Python object
// once the borrow is released; a setter converts the value first, so a refused
// value changes nothing, and then writes it under an exclusive borrow.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "py/bind.hpp"
#include "py/convert.hpp"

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

// How a member of type V goes to Python (to_py) and, where it can be set, back
// (from_py). A member of a bound value class (a TradeEvent) is a copy in its
// own Python object.
template <class V>
struct FieldKind {
  static Ref to_py(const V& v) { return wrap(v); }
};
template <>
struct FieldKind<double> {
  static Ref to_py(double v) { return from_f64(v); }
  static double from_py(PyObject* o) { return to_f64(o); }
};
template <>
struct FieldKind<uint64_t> {
  static Ref to_py(uint64_t v) { return from_u64(v); }
};
template <>
struct FieldKind<std::string> {
  static Ref to_py(const std::string& v) { return from_text(v); }
  static std::string from_py(PyObject* o) { return to_text(o); }
};
template <>
struct FieldKind<UtcDateTime> {
  static Ref to_py(const UtcDateTime& v) { return from_instant(v); }
  static UtcDateTime from_py(PyObject* o) { return to_instant(o); }
};
// None is the absent value.
template <class V>
struct FieldKind<std::optional<V>> {
  static Ref to_py(const std::optional<V>& v) { return v ? FieldKind<V>::to_py(*v) : none(); }
  static std::optional<V> from_py(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return FieldKind<V>::from_py(o);
  }
};

template <auto Field, class Kind>
Ref get_field(PyObject* self) {
  return Kind::to_py(read_field<Field>(self));
}

template <auto Field, class Kind>
void set_field(PyObject* self, PyObject* value, const char* name) {
  write_field<Field>(self, convert_named(name, value, Kind::from_py));
}

// The member's value in the class's dict: the getter's object, unless the kind says otherwise.
template <auto Field, class Kind>
Ref dict_value(const FieldOwner<Field>& owner) {
  if constexpr (requires { Kind::dict_value(owner.*Field); })
    return Kind::dict_value(owner.*Field);
  else
    return Kind::to_py(owner.*Field);
}

template <class T>
struct FieldDef {
  PyGetSetDef property;
  Ref (*dict_value)(const T& owner);
  constexpr operator PyGetSetDef() const { return property; }
};

// A read-write member.
template <auto Field, class Kind = FieldKind<FieldValue<Field>>>
constexpr FieldDef<FieldOwner<Field>> field(const char* name) {
  return {property<&get_field<Field, Kind>, &set_field<Field, Kind>>(name), &dict_value<Field, Kind>};
}

// A member Python code reads but does not set.
template <auto Field, class Kind = FieldKind<FieldValue<Field>>>
constexpr FieldDef<FieldOwner<Field>> read_only(const char* name) {
  return {property<&get_field<Field, Kind>>(name), &dict_value<Field, Kind>};
}

template <class T, size_t N>
std::vector<PyGetSetDef> properties_of(const FieldDef<T> (&fields)[N]) {
  return std::vector<PyGetSetDef>(std::begin(fields), std::end(fields));
}

// A dict with one key per field, in field order.
template <class T, size_t N>
Ref dict_of(const FieldDef<T> (&fields)[N], const T& value) {
  Ref d = new_dict();
  for (const auto& f : fields) dict_set(d, f.property.name, f.dict_value(value));
  return d;
}

}  // namespace kv::py
