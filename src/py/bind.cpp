/*
 * Builds immutable heap types from a TypeBuilder. The builder gathers methods, properties and
 * slots in call order. build() copies them into heap tables that are never freed, adds null
 * sentinels and default slots, and creates the type with PyType_FromSpec. A type without its own
 * tp_new gets one that raises TypeError. The docstring comes from either a class text signature or
 * the declared constructor.
 */
#include "py/bind.hpp"

namespace kv::py {

// The cast goes through a plain void() function pointer, so the fastcall signature converts to
// PyCFunction without a direct cast between unrelated function types.
PyCFunction as_cfunction(FastcallFn fn) { return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)); }

int refuse_delete() {
  // Setting AttributeError and returning -1 is the setter failure convention for a delete.
  PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
  return -1;
}

namespace {

Ref refuse_construction(PyTypeObject* type, PyObject*, PyObject*) {
  Ref name = Ref::check(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__"));
  PyErr_Format(PyExc_TypeError, "No constructor defined for %U", name.get());
  throw PyErrorSet{};
}

}  // namespace

// "()" only fills the docstring until constructor() replaces it with the declared one.
TypeBuilder::TypeBuilder(const char* qualified_name) : TypeBuilder(qualified_name, "()") {
  doc_from_constructor_ = true;
}

TypeBuilder::TypeBuilder(const char* qualified_name, const char* class_text_signature)
    : qualified_name_(qualified_name) {
  const auto dot = qualified_name_.rfind('.');
  // "pkg.mod.Name" gives "Name", and a name with no dot is kept whole.
  short_name_ = dot == std::string::npos ? qualified_name_ : qualified_name_.substr(dot + 1);
  // The "Name(sig)\n--\n\n" header is the form Python reads as the class's __text_signature__.
  if (class_text_signature) doc_ = short_name_ + class_text_signature + "\n--\n\n";
}

TypeBuilder& TypeBuilder::methods(std::initializer_list<PyMethodDef> defs) {
  return methods(std::vector<PyMethodDef>(defs));
}

TypeBuilder& TypeBuilder::methods(const std::vector<PyMethodDef>& defs) {
  methods_.insert(methods_.end(), defs.begin(), defs.end());
  return *this;
}

TypeBuilder& TypeBuilder::properties(std::initializer_list<PyGetSetDef> defs) {
  return properties(std::vector<PyGetSetDef>(defs));
}

TypeBuilder& TypeBuilder::properties(const std::vector<PyGetSetDef>& defs) {
  properties_.insert(properties_.end(), defs.begin(), defs.end());
  return *this;
}

TypeBuilder& TypeBuilder::slot(PyType_Slot s) {
  // Recorded so that build() does not also add the refusing tp_new.
  if (s.slot == Py_tp_new) has_new_ = true;
  slots_.push_back(s);
  return *this;
}

TypeBuilder& TypeBuilder::constructor(newfunc entry, Signature& sig, Params params) {
  const char* doc = declare(sig, lasting_text(short_name_), params, Receiver::None);
  if (doc_from_constructor_) doc_ = doc;
  return slot(typed_slot<Py_tp_new>(entry));
}

TypeBuilder& TypeBuilder::no_constructor() { return slot<Py_tp_new, &refuse_construction>(); }

PyTypeObject* TypeBuilder::build() {
  // The tables must outlive the type; types live as long as the process.
  auto* method_table = new std::vector<PyMethodDef>(methods_);
  // Python walks these tables until it reaches an all-null entry.
  method_table->push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  auto* property_table = new std::vector<PyGetSetDef>(properties_);
  property_table->push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});
  auto* name = new std::string(qualified_name_);
  auto* doc = new std::string(doc_);

  // Working on a copy leaves the builder's own slots untouched by build().
  std::vector<PyType_Slot> slots = slots_;
  if (!has_new_) slots.push_back(typed_slot<Py_tp_new>(&Entry<&refuse_construction>::call));
  slots.push_back(typed_slot<Py_tp_dealloc>(&object_dealloc));
  // With neither a class signature nor a constructor doc, no tp_doc slot is added.
  if (!doc->empty()) slots.push_back({Py_tp_doc, const_cast<char*>(doc->c_str())});
  slots.push_back({Py_tp_methods, method_table->data()});
  slots.push_back({Py_tp_getset, property_table->data()});
  slots.push_back({0, nullptr});
  auto* slot_table = new std::vector<PyType_Slot>(slots);

  auto* spec = new PyType_Spec{name->c_str(), static_cast<int>(sizeof(Object)), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slot_table->data()};
  PyObject* type = PyType_FromSpec(spec);
  if (!type) throw PyErrorSet{};
  return reinterpret_cast<PyTypeObject*>(type);
}

PyTypeObject* register_type(TypeBuilder& b, ClassInfo& record) {
  // The type is kept in the record as well as returned, so callers can reach it later through the
  // ClassInfo.
  record.type = b.build();
  return record.type;
}

}  // namespace kv::py
