#pragma once
// The order intent that strategy code hands to a backtest: a plain value.
#include <cstdint>
#include <optional>
#include <string>

namespace kv {

// `None` marks an empty per-bar slot of the signal drivers; no Signal carries it.
enum class SignalKind : uint8_t { Size = 0, EquityPct = 1, Hold = 2, CloseAll = 3, None = 4 };

// The part of a signal that the engine reads.
struct SignalSlot {
  SignalKind kind = SignalKind::None;
  double value = 0.0;  // the payload of Size and EquityPct
};

struct Signal {
  SignalKind kind = SignalKind::Hold;
  double value = 0.0;
  // Labels of the caller; they travel with the signal and are never read by the engine.
  std::optional<std::string> id;
  std::optional<std::string> comment;

  static Signal hold() { return {SignalKind::Hold, 0.0, {}, {}}; }
  static Signal size(double size) { return {SignalKind::Size, size, {}, {}}; }
  static Signal equity_pct(double equity_pct) { return {SignalKind::EquityPct, equity_pct, {}, {}}; }
  static Signal close_all() { return {SignalKind::CloseAll, 0.0, {}, {}}; }
  static Signal long_() { return equity_pct(1.0); }
  static Signal short_() { return equity_pct(-1.0); }

  SignalSlot slot() const { return {kind, value}; }
};

}  // namespace kv
