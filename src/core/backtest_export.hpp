#pragma once
// What the script export and the console report read of a backtest.
#include "core/backtest.hpp"
#include "core/pine.hpp"
#include "core/report/report.hpp"

namespace kv {

PineInput pine_input_of(const Backtest& bt);
report::ReportInput report_input_of(const Backtest& bt);

}  // namespace kv
