#pragma once
// The console report of a backtest: a metrics table, a summary table of
// headline figures and a chart of the net equity.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/nan.hpp"
#include "core/report/table.hpp"

namespace kv::report {

// The figures the report shows, as the backtest holds them.
struct ReportInput {
  double initial_capital = 1000.0;
  double net_profit = 0.0;
  double gross_profit = 0.0;
  double gross_loss = 0.0;  // a positive sum
  double open_profit = 0.0;
  uint64_t winning_trades = 0;
  uint64_t losing_trades = 0;
  uint64_t closed_trades = 0;  // the length of the closed-trade list
  // The backtest's own ratios with a risk-free rate of 0.
  double sharpe_ratio = kNaN;
  double sortino_ratio = kNaN;
  std::vector<double> net_equity;
  std::optional<std::string> currency;  // the instrument's; "?" when absent
};

// v with exactly `decimals` digits after the point, the exact value rounded
// with ties to even; "NaN", "inf" and "-inf" for the non-finite values.
std::string fixed_text(double v, int decimals);

// The three blocks, each followed by one line feed, laid out for a console
// of the given width and styling.
std::string report_text(const ReportInput& in, const TableLayout& console);

// Width and styling for the process's standard output (descriptor 1): bold
// and colour only on a terminal, colour never while NO_COLOR is set to a
// non-empty value, the terminal's width when it reports one.
TableLayout stdout_layout();

// Called between two writes of one report, after a write that a signal may
// have cut short; it may throw to end the report (the caller's runtime may
// have a handler to run, such as Ctrl-C's).
using InterruptCheck = void (*)();

// Writes the report to descriptor 1, bypassing any buffering of the caller's
// language runtime (which the caller flushes first); a failed write throws
// kv::Error of the System kind with its errno, what was written staying written.
// A write blocked on a full pipe can still be interrupted: after every write
// that failed with EINTR or wrote less than asked, `between_writes` runs
// before the next one.
void display_report(const ReportInput& in, InterruptCheck between_writes);

}  // namespace kv::report
