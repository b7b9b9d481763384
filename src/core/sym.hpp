/*
 * Holds instrument metadata as plain value records: a kind tag with free text for Other, and a
 * symbol whose unset fields are absent texts or NaN numbers.
 */
#pragma once
// Instrument metadata: plain value records.
#include <cstdint>
#include <optional>
#include <string>

#include "core/nan.hpp"

namespace kv {

struct SymKind {
  // The order up to Unknown must match the text tables in sym.cpp, which index by tag value. Other
  // must stay last because it has no entry there.
  enum class Tag : uint8_t { Stock, Future, Option, Forex, Crypto, Unknown, Other };
  Tag tag = Tag::Unknown;
  // Empty unless the tag is Other.
  std::string other;  // the text of Other

  static SymKind of(Tag t) { return {t, {}}; }
  static SymKind make_other(std::string text) { return {Tag::Other, std::move(text)}; }
  static SymKind parse(const std::string& text);
  std::string text() const;          // "stock", ..., or Other's text
  std::string variant_text() const;  // "Stock", ..., "Other(\"...\")"
};

struct Sym {
  std::optional<std::string> id;
  std::optional<std::string> ticker_id;
  SymKind kind;
  // kNaN marks a number that is not set; the presets fill in all four numbers.
  double min_tick = kNaN;
  double min_qty = kNaN;
  std::optional<std::string> prefix;
  std::optional<std::string> currency;
  std::optional<std::string> base_currency;
  std::optional<std::string> ticker;
  std::optional<std::string> country;
  double price_scale = kNaN;
  double point_value = kNaN;
  std::optional<std::string> metadata;

  static Sym btc_usd();
  static Sym eth_usd();
  static Sym sol_usd();
  static Sym doge_usd();
  // "Sym(ticker_id=..., id=..., kind=...)"
  std::string text() const;
};

}  // namespace kv
