// Python classes Sym and SymKind.
#include "core/types_py.hpp"
#include "py/fields.hpp"

namespace kv {
namespace {

using py::Args;
using py::Ref;
using Tag = SymKind::Tag;

// --- SymKind ---

Ref kind_other(PyObject*, const Args& a) { return py::wrap(SymKind::make_other(a.text(0))); }
// Any text that matches no lowercase kind name gives Other with that text rather than an error.
Ref kind_from_str(PyObject*, const Args& a) { return py::wrap(SymKind::parse(a.text(0))); }

// Both str and repr use this, giving the lowercase text such as "crypto", or Other's own text
// without quotes.
Ref kind_text(PyObject* self) {
  py::SharedRef<SymKind> k(self);
  return py::from_text(k->text());
}

// --- Sym ---

// Sym.kind is a SymKind object, and its text in the dict.
struct KindField {
  // to_py wraps the kind as a SymKind object. from_py accepts only a SymKind object, naming
  // "SymKind" in its refusal. dict_value makes to_dict show the lowercase text instead of an
  // object.
  static Ref to_py(const SymKind& k) { return py::wrap(k); }
  static SymKind from_py(PyObject* o) { return py::copy_of<SymKind>(o, "SymKind"); }
  static Ref dict_value(const SymKind& k) { return py::from_text(k.text()); }
};

// This one table drives both the Python properties and to_dict, so a field added here appears in
// both. kind is the only field that needs a custom converter.
constexpr py::FieldDef<Sym> kFields[] = {
    py::field<&Sym::id>("id"),
    py::field<&Sym::ticker_id>("ticker_id"),
    py::field<&Sym::kind, KindField>("kind"),
    py::field<&Sym::min_tick>("min_tick"),
    py::field<&Sym::min_qty>("min_qty"),
    py::field<&Sym::prefix>("prefix"),
    py::field<&Sym::currency>("currency"),
    py::field<&Sym::base_currency>("base_currency"),
    py::field<&Sym::ticker>("ticker"),
    py::field<&Sym::country>("country"),
    py::field<&Sym::price_scale>("price_scale"),
    py::field<&Sym::point_value>("point_value"),
    py::field<&Sym::metadata>("metadata"),
};

// Arguments are ignored. A new Sym has every text absent, every number NaN and kind Unknown.
Ref sym_new(PyTypeObject*, const Args&) { return py::wrap(Sym{}); }

// Writes each field of kFields into a new dict, with kind written as its lowercase text.
Ref to_dict(PyObject* self, const Args&) { return py::dict_of(kFields, py::value_of<Sym>(self)); }

// Takes a Sym, not a mapping; the refusal carries no argument prefix.
Ref from_dict(PyObject*, const Args& a) { return py::wrap(py::copy_of<Sym>(a.required(0), "Sym")); }

// Both str and repr give Sym::text, for example Sym(ticker_id=Some("BITSTAMP:BTCUSD"),
// id=Some("KELVANE__BITSTAMP:BTCUSD"), kind=Crypto).
Ref sym_text(PyObject* self) {
  py::SharedRef<Sym> s(self);
  return py::from_text(s->text());
}

// Gives py::factory a function with no arguments for each fixed tag, so each static method below
// needs no wrapper of its own.
template <Tag T>
SymKind kind_of() {
  return SymKind::of(T);
}

}  // namespace

// Built on the first call; later calls return the registered type.
PyTypeObject* sym_kind_type() {
  if (auto* type = py::type_of<SymKind>()) return type;
  py::TypeBuilder b("kelvane_core.SymKind");
  // Other and from_str are the only factories that take an argument, the kind text.
  b.no_constructor()
      .methods({
          py::static_method<&py::factory<&kind_of<Tag::Stock>>>("Stock"),
          py::static_method<&py::factory<&kind_of<Tag::Future>>>("Future"),
          py::static_method<&py::factory<&kind_of<Tag::Option>>>("Option"),
          py::static_method<&py::factory<&kind_of<Tag::Forex>>>("Forex"),
          py::static_method<&py::factory<&kind_of<Tag::Crypto>>>("Crypto"),
          py::static_method<&py::factory<&kind_of<Tag::Unknown>>>("Unknown"),
          py::static_method<&kind_other>("Other", {"kind"}),
          py::static_method<&kind_from_str>("from_str", {"kind"}),
      })
      .slot<Py_tp_str, &kind_text>()
      .slot<Py_tp_repr, &kind_text>();
  return py::finish_type<SymKind>(b);
}

// Built on the first call; later calls return the registered type.
PyTypeObject* sym_type() {
  if (auto* type = py::type_of<Sym>()) return type;
  py::TypeBuilder b("kelvane_core.Sym");
  b.constructor<&sym_new>({})
      .methods({
          py::method<&to_dict>("to_dict"),
          py::static_method<&from_dict>("from_dict", {"dict"}),
          py::static_method<&py::factory<&Sym::btc_usd>>("BTC_USD"),
          py::static_method<&py::factory<&Sym::eth_usd>>("ETH_USD"),
          py::static_method<&py::factory<&Sym::sol_usd>>("SOL_USD"),
          py::static_method<&py::factory<&Sym::doge_usd>>("DOGE_USD"),
      })
      .properties(py::properties_of(kFields))
      .slot<Py_tp_str, &sym_text>()
      .slot<Py_tp_repr, &sym_text>();
  return py::finish_type<Sym>(b);
}

}  // namespace kv
