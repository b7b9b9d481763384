/*
 * Provides the text forms of instrument kinds and four preset crypto instruments. SymKind converts
 * between a tag and two tables indexed by tag value: lowercase texts for parse and text,
 * capitalised names for variant_text. Other has no table entry and carries its own text. All four
 * presets come from one helper that builds the names from exchange and base currency and sets the
 * given tick, quantity and price-scale values.
 */
#include "core/sym.hpp"

#include <iterator>

#include "core/text.hpp"

namespace kv {

namespace {
const char* const kKindTexts[] = {"stock", "future", "option", "forex", "crypto", "unknown"};
const char* const kKindNames[] = {"Stock", "Future", "Option", "Forex", "Crypto", "Unknown"};

// For example, exchange "BITSTAMP" and base "BTC" give ticker "BTCUSD", ticker_id
// "BITSTAMP:BTCUSD" and id "KELVANE__BITSTAMP:BTCUSD".
Sym crypto_preset(const std::string& exchange, const std::string& base, double min_tick, double min_qty,
                  double price_scale) {
  Sym s;
  s.ticker = base + "USD";
  s.ticker_id = exchange + ":" + *s.ticker;
  s.id = "KELVANE__" + *s.ticker_id;
  s.kind = SymKind::of(SymKind::Tag::Crypto);
  s.prefix = exchange;
  s.currency = "USD";
  s.base_currency = base;
  s.min_tick = min_tick;
  s.min_qty = min_qty;
  s.price_scale = price_scale;
  s.point_value = 1.0;
  return s;
}
}  // namespace

// The match is exact and case-sensitive, so "Stock" or "other" becomes Other carrying that text.
// Parsing never fails.
SymKind SymKind::parse(const std::string& text) {
  for (size_t i = 0; i < std::size(kKindTexts); ++i)
    if (text == kKindTexts[i]) return of(static_cast<Tag>(i));
  return make_other(text);
}

// Other (tag value 6) is tested first because the tables have entries only for values 0 to 5.
std::string SymKind::text() const { return tag == Tag::Other ? other : kKindTexts[static_cast<int>(tag)]; }

std::string SymKind::variant_text() const {
  return tag == Tag::Other ? "Other(" + debug_quoted(other) + ")" : kKindNames[static_cast<int>(tag)];
}

Sym Sym::btc_usd() { return crypto_preset("BITSTAMP", "BTC", 1.0, 0.000001, 1.0); }
Sym Sym::eth_usd() { return crypto_preset("BITSTAMP", "ETH", 0.1, 0.0001, 10.0); }
Sym Sym::sol_usd() { return crypto_preset("BINANCE", "SOL", 0.01, 0.001, 100.0); }
Sym Sym::doge_usd() { return crypto_preset("BINANCE", "DOGE", 0.0001, 0.001, 10000.0); }

std::string Sym::text() const {
  return "Sym(ticker_id=" + debug_optional_text(ticker_id) + ", id=" + debug_optional_text(id) +
         ", kind=" + kind.variant_text() + ")";
}

}  // namespace kv
