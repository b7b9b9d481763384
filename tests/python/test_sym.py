"""Instruments: Sym fields, presets, dict and text forms; SymKind variants and parsing."""
import math

import pytest

import kelvane_core as kc

TEXTS = ["id", "ticker_id", "prefix", "currency", "base_currency", "ticker", "country", "metadata"]
FLOATS = ["min_tick", "min_qty", "price_scale", "point_value"]
KEYS = ["id", "ticker_id", "kind", "min_tick", "min_qty", "prefix", "currency", "base_currency", "ticker",
        "country", "price_scale", "point_value", "metadata"]
VARIANTS = ["Stock", "Future", "Option", "Forex", "Crypto", "Unknown"]


def test_default_sym():
    s = kc.Sym()
    assert all(getattr(s, f) is None for f in TEXTS)
    assert all(math.isnan(getattr(s, f)) for f in FLOATS)
    assert str(s.kind) == "unknown"
    assert str(s) == repr(s) == "Sym(ticker_id=None, id=None, kind=Unknown)"
    d = s.to_dict()
    assert list(d) == KEYS
    assert d["kind"] == "unknown"


PRESETS = {
    "BTC_USD": ("KELVANE__BITSTAMP:BTCUSD", "BITSTAMP:BTCUSD", "BITSTAMP", "BTC", "BTCUSD", 1.0, 0.000001, 1.0),
    "ETH_USD": ("KELVANE__BITSTAMP:ETHUSD", "BITSTAMP:ETHUSD", "BITSTAMP", "ETH", "ETHUSD", 0.1, 0.0001, 10.0),
    "SOL_USD": ("KELVANE__BINANCE:SOLUSD", "BINANCE:SOLUSD", "BINANCE", "SOL", "SOLUSD", 0.01, 0.001, 100.0),
    "DOGE_USD": ("KELVANE__BINANCE:DOGEUSD", "BINANCE:DOGEUSD", "BINANCE", "DOGE", "DOGEUSD", 0.0001, 0.001,
                 10000.0),
}


@pytest.mark.parametrize("name", list(PRESETS))
def test_presets(name):
    sid, ticker_id, prefix, base, ticker, min_tick, min_qty, price_scale = PRESETS[name]
    s = getattr(kc.Sym, name)()
    assert s.to_dict() == {
        "id": sid, "ticker_id": ticker_id, "kind": "crypto", "min_tick": min_tick, "min_qty": min_qty,
        "prefix": prefix, "currency": "USD", "base_currency": base, "ticker": ticker, "country": None,
        "price_scale": price_scale, "point_value": 1.0, "metadata": None,
    }
    assert str(s) == f'Sym(ticker_id=Some("{ticker_id}"), id=Some("{sid}"), kind=Crypto)'
    assert getattr(kc.Sym, name)() is not s


def test_btc_text_and_dict():
    s = kc.Sym.BTC_USD()
    assert str(s) == 'Sym(ticker_id=Some("BITSTAMP:BTCUSD"), id=Some("KELVANE__BITSTAMP:BTCUSD"), kind=Crypto)'
    d = s.to_dict()
    assert (d["id"], d["kind"], d["min_qty"], d["country"], d["point_value"]) == (
        "KELVANE__BITSTAMP:BTCUSD", "crypto", 0.000001, None, 1.0)


@pytest.mark.parametrize("field", TEXTS)
def test_text_fields(field):
    s = kc.Sym()
    setattr(s, field, "a\"b")
    assert getattr(s, field) == "a\"b"
    setattr(s, field, "")
    assert getattr(s, field) == ""
    setattr(s, field, None)
    assert getattr(s, field) is None
    with pytest.raises(TypeError) as info:
        setattr(s, field, 5)
    assert str(info.value).startswith(f"argument '{field}': ")
    assert getattr(s, field) is None
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(s, field)


@pytest.mark.parametrize("field", FLOATS)
@pytest.mark.parametrize("value", [0.25, -1.0, 0.0, math.inf, 3])
def test_float_fields_store_values_unchanged(field, value):
    s = kc.Sym()
    setattr(s, field, value)
    assert getattr(s, field) == value
    assert type(getattr(s, field)) is float
    setattr(s, field, math.nan)
    assert math.isnan(getattr(s, field))


@pytest.mark.parametrize("field", FLOATS)
@pytest.mark.parametrize("bad,inner", [(None, "must be real number, not NoneType"), ("1", "must be real number, not str")])
def test_float_fields_refuse(field, bad, inner):
    s = kc.Sym.BTC_USD()
    before = getattr(s, field)
    with pytest.raises(TypeError) as info:
        setattr(s, field, bad)
    assert str(info.value) == f"argument '{field}': {inner}"
    assert getattr(s, field) == before
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(s, field)


def test_kind_field():
    s = kc.Sym()
    s.kind = kc.SymKind.Other("index")
    assert str(s.kind) == "index"
    assert str(s).endswith('kind=Other("index"))')
    assert s.to_dict()["kind"] == "index"
    with pytest.raises(TypeError) as info:
        s.kind = None
    assert str(info.value) == "argument 'kind': 'NoneType' object cannot be converted to 'SymKind'"
    with pytest.raises(TypeError, match="^argument 'kind': 'str' object cannot be converted to 'SymKind'$"):
        s.kind = "stock"
    assert str(s.kind) == "index"
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del s.kind


def test_kind_getter_and_setter_copy():
    s = kc.Sym()
    k = kc.SymKind.Forex()
    s.kind = k
    assert s.kind is not k and s.kind is not s.kind
    assert str(s.kind) == "forex"


def test_empty_and_absent_texts_differ_in_the_text_form():
    s = kc.Sym()
    s.ticker_id = ""
    assert str(s) == 'Sym(ticker_id=Some(""), id=None, kind=Unknown)'


@pytest.mark.parametrize("text,shown", [
    ('a"b', r'"a\"b"'),
    ("a\\b", r'"a\\b"'),
    ("a\nb", r'"a\nb"'),
    ("a\tb\rc", r'"a\tb\rc"'),
    ("a\0b", r'"a\0b"'),
    ("\x01\x1f\x7f", r'"\u{1}\u{1f}\u{7f}"'),
    ("\x85", r'"\u{85}"'),
    ("é€😀", '"é€😀"'),
    ("'", "\"'\""),
])
def test_debug_form_escapes_but_values_stay_unescaped(text, shown):
    s = kc.Sym()
    s.id = text
    s.kind = kc.SymKind.Other(text)
    assert str(s) == f"Sym(ticker_id=None, id=Some({shown}), kind=Other({shown}))"
    assert s.id == text
    assert s.to_dict()["id"] == text
    assert str(s.kind) == text


def test_from_dict_takes_a_sym_and_copies_it():
    source = kc.Sym.ETH_USD()
    copy = kc.Sym.from_dict(source)
    assert copy is not source
    assert copy.to_dict() == source.to_dict()
    copy.min_tick = 5.0
    copy.currency = "EUR"
    assert source.min_tick == 0.1 and source.currency == "USD"
    assert kc.Sym.from_dict(dict=source).to_dict() == source.to_dict()


@pytest.mark.parametrize("bad,type_name", [
    ({}, "dict"),
    (kc.Sym.BTC_USD().to_dict(), "dict"),
    (None, "NoneType"),
    (kc.SymKind.Crypto(), "SymKind"),
])
def test_from_dict_refuses_everything_else_without_prefix(bad, type_name):
    with pytest.raises(TypeError) as info:
        kc.Sym.from_dict(bad)
    assert str(info.value) == f"'{type_name}' object cannot be converted to 'Sym'"


def test_no_comparison_of_its_own():
    assert kc.Sym() != kc.Sym()


def test_sym_takes_no_arguments():
    with pytest.raises(TypeError, match=r"^Sym\(\) takes 0 positional arguments but 1 was given$"):
        kc.Sym(1)
    with pytest.raises(TypeError, match=r"^Sym\(\) got an unexpected keyword argument 'id'$"):
        kc.Sym(id="x")


# ---- SymKind ----

@pytest.mark.parametrize("name", VARIANTS)
def test_kind_variants(name):
    k = getattr(kc.SymKind, name)()
    assert str(k) == repr(k) == name.lower()
    s = kc.Sym()
    s.kind = k
    assert str(s).endswith(f"kind={name})")


@pytest.mark.parametrize("text,variant", [
    ("stock", "Stock"),
    ("future", "Future"),
    ("option", "Option"),
    ("forex", "Forex"),
    ("crypto", "Crypto"),
    ("unknown", "Unknown"),
    ("Crypto", 'Other("Crypto")'),
    ("STOCK", 'Other("STOCK")'),
    (" stock", 'Other(" stock")'),
    ("stock ", 'Other("stock ")'),
    ("other", 'Other("other")'),
    ("", 'Other("")'),
    ("index", 'Other("index")'),
])
def test_kind_from_str(text, variant):
    k = kc.SymKind.from_str(text)
    assert str(k) == repr(k) == text
    s = kc.Sym()
    s.kind = k
    assert str(s).endswith(f"kind={variant})")
    assert str(kc.SymKind.from_str(kind=text)) == text


@pytest.mark.parametrize("text", ["stock", "", "Other", "x\ny"])
def test_kind_other_holds_any_text_unchanged(text):
    k = kc.SymKind.Other(text)
    assert str(k) == text
    s = kc.Sym()
    s.kind = k
    assert str(s).startswith("Sym(ticker_id=None, id=None, kind=Other(")


@pytest.mark.parametrize("make", [kc.SymKind.Other, kc.SymKind.from_str])
@pytest.mark.parametrize("bad", [None, 1, b"stock"])
def test_kind_text_arguments_refuse_non_str(make, bad):
    with pytest.raises(TypeError, match=r"^argument 'kind': "):
        make(bad)


def test_kind_has_no_constructor_properties_or_comparison():
    with pytest.raises(TypeError, match="^No constructor defined for SymKind$"):
        kc.SymKind()
    assert kc.SymKind.Stock() != kc.SymKind.Stock()
    with pytest.raises(TypeError):
        int(kc.SymKind.Stock())
