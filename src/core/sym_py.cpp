// Python classes Sym and SymKind.
#include "core/types_py.hpp"
#include "py/fields.hpp"

namespace kv {
namespace {

using py::Args;
using py::get_float;
using py::get_opt_text;
using py::set_float;
using py::set_opt_text;
using py::Ref;
using Tag = SymKind::Tag;

// --- SymKind ---

template <Tag T>
Ref kind_make(PyObject*, const Args&) {
  return py::wrap(SymKind::of(T));
}

Ref kind_other(PyObject*, const Args& a) { return py::wrap(SymKind::make_other(a.text(0))); }
Ref kind_from_str(PyObject*, const Args& a) { return py::wrap(SymKind::parse(a.text(0))); }

Ref kind_text(PyObject* self) {
  py::SharedRef<SymKind> k(self);
  return py::from_text(k->text());
}

// --- Sym ---

Ref sym_new(PyTypeObject*, const Args&) { return py::wrap(Sym{}); }

Ref get_kind(PyObject* self) { return py::wrap(py::read_field<&Sym::kind>(self)); }

void set_kind(PyObject* self, PyObject* value) {
  py::write_field<&Sym::kind>(
      self, py::convert_named("kind", value, [](PyObject* o) { return py::copy_of<SymKind>(o, "SymKind"); }));
}

Ref to_dict(PyObject* self, const Args&) {
  Sym s;
  {
    py::SharedRef<Sym> r(self);
    s = *r;
  }
  Ref d = py::new_dict();
  auto put = [&d](const char* k, Ref v) { py::dict_set(d, k, std::move(v)); };
  put("id", py::from_opt_text(s.id));
  put("ticker_id", py::from_opt_text(s.ticker_id));
  put("kind", py::from_text(s.kind.text()));
  put("min_tick", py::from_f64(s.min_tick));
  put("min_qty", py::from_f64(s.min_qty));
  put("prefix", py::from_opt_text(s.prefix));
  put("currency", py::from_opt_text(s.currency));
  put("base_currency", py::from_opt_text(s.base_currency));
  put("ticker", py::from_opt_text(s.ticker));
  put("country", py::from_opt_text(s.country));
  put("price_scale", py::from_f64(s.price_scale));
  put("point_value", py::from_f64(s.point_value));
  put("metadata", py::from_opt_text(s.metadata));
  return d;
}

// Takes a Sym, not a mapping; the refusal carries no argument prefix.
Ref from_dict(PyObject*, const Args& a) { return py::wrap(py::copy_of<Sym>(a.required(0), "Sym")); }

template <Sym (*Preset)()>
Ref preset(PyObject*, const Args&) {
  return py::wrap(Preset());
}

Ref sym_text(PyObject* self) {
  py::SharedRef<Sym> s(self);
  return py::from_text(s->text());
}

constexpr char kId[] = "id", kTickerId[] = "ticker_id", kPrefix[] = "prefix", kCurrency[] = "currency",
               kBaseCurrency[] = "base_currency", kTicker[] = "ticker", kCountry[] = "country",
               kMetadata[] = "metadata", kMinTick[] = "min_tick", kMinQty[] = "min_qty",
               kPriceScale[] = "price_scale", kPointValue[] = "point_value";

}  // namespace

PyTypeObject* sym_kind_type() {
  if (py::Bound<SymKind>::type) return py::Bound<SymKind>::type;
  py::TypeBuilder b("kelvane_core.SymKind", "()");
  b.no_constructor()
      .methods({
          py::static_method<&kind_make<Tag::Stock>>("Stock", "Stock()"),
          py::static_method<&kind_make<Tag::Future>>("Future", "Future()"),
          py::static_method<&kind_make<Tag::Option>>("Option", "Option()"),
          py::static_method<&kind_make<Tag::Forex>>("Forex", "Forex()"),
          py::static_method<&kind_make<Tag::Crypto>>("Crypto", "Crypto()"),
          py::static_method<&kind_make<Tag::Unknown>>("Unknown", "Unknown()"),
          py::static_method<&kind_other>("Other", "Other(kind)", {"kind"}),
          py::static_method<&kind_from_str>("from_str", "from_str(kind)", {"kind"}),
      })
      .slot(Py_tp_str, reinterpret_cast<void*>(&py::unary_entry<&kind_text>))
      .slot(Py_tp_repr, reinterpret_cast<void*>(&py::unary_entry<&kind_text>));
  return py::finish_type<SymKind>(b);
}

PyTypeObject* sym_type() {
  if (py::Bound<Sym>::type) return py::Bound<Sym>::type;
  py::TypeBuilder b("kelvane_core.Sym", "()");
  b.constructor<&sym_new>({})
      .methods({
          py::method<&to_dict>("to_dict", "to_dict($self)"),
          py::static_method<&from_dict>("from_dict", "from_dict(dict)", {"dict"}),
          py::static_method<&preset<&Sym::btc_usd>>("BTC_USD", "BTC_USD()"),
          py::static_method<&preset<&Sym::eth_usd>>("ETH_USD", "ETH_USD()"),
          py::static_method<&preset<&Sym::sol_usd>>("SOL_USD", "SOL_USD()"),
          py::static_method<&preset<&Sym::doge_usd>>("DOGE_USD", "DOGE_USD()"),
      })
      .properties({
          py::property<&get_opt_text<&Sym::id>, &set_opt_text<&Sym::id, kId>>("id"),
          py::property<&get_opt_text<&Sym::ticker_id>, &set_opt_text<&Sym::ticker_id, kTickerId>>("ticker_id"),
          py::property<&get_kind, &set_kind>("kind"),
          py::property<&get_float<&Sym::min_tick>, &set_float<&Sym::min_tick, kMinTick>>("min_tick"),
          py::property<&get_float<&Sym::min_qty>, &set_float<&Sym::min_qty, kMinQty>>("min_qty"),
          py::property<&get_opt_text<&Sym::prefix>, &set_opt_text<&Sym::prefix, kPrefix>>("prefix"),
          py::property<&get_opt_text<&Sym::currency>, &set_opt_text<&Sym::currency, kCurrency>>("currency"),
          py::property<&get_opt_text<&Sym::base_currency>, &set_opt_text<&Sym::base_currency, kBaseCurrency>>(
              "base_currency"),
          py::property<&get_opt_text<&Sym::ticker>, &set_opt_text<&Sym::ticker, kTicker>>("ticker"),
          py::property<&get_opt_text<&Sym::country>, &set_opt_text<&Sym::country, kCountry>>("country"),
          py::property<&get_float<&Sym::price_scale>, &set_float<&Sym::price_scale, kPriceScale>>("price_scale"),
          py::property<&get_float<&Sym::point_value>, &set_float<&Sym::point_value, kPointValue>>("point_value"),
          py::property<&get_opt_text<&Sym::metadata>, &set_opt_text<&Sym::metadata, kMetadata>>("metadata"),
      })
      .slot(Py_tp_str, reinterpret_cast<void*>(&py::unary_entry<&sym_text>))
      .slot(Py_tp_repr, reinterpret_cast<void*>(&py::unary_entry<&sym_text>));
  return py::finish_type<Sym>(b);
}

}  // namespace kv
