/*
 * Builds the console report of a backtest. Figures derives the ratios and percentages from a
 * ReportInput once; metrics_table and summary_table show them in two tables; equity_chart draws
 * the net equity as a Braille line chart; report_text joins the three parts. stdout_layout sizes
 * and styles the text for a terminal on stdout. display_report writes the whole text there,
 * running the caller's check between partial writes.
 */
#include "core/report/report.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <sys/ioctl.h>
#include <unistd.h>

#include "core/error.hpp"
#include "core/metrics.hpp"
#include "core/report/braille_chart.hpp"

namespace kv::report {

namespace {

// The pivot depends on the figure: 0 for net profit, 0.5 for the win rate and 1 for the profit
// factor.
Colour sign_colour(double v, double pivot) {
  if (v > pivot) return Colour::Green;
  if (v < pivot) return Colour::Red;
  return Colour::White;  // equality and NaN
}

struct Texts {
  // The suffix carries its own leading blank, so money(12.5) gives "12.50 USD".
  std::string suffix;  // " USD", or " ?" without a currency
  std::string money(double v) const { return fixed_text(v, 2) + suffix; }
  static std::string percent(double v) { return fixed_text(v, 2) + "%"; }
};

// Every figure the two tables show, computed once by the backtest's own
// formulas; only the report shows percentages.
struct Figures {
  double net_pct, gross_profit_pct, gross_loss_pct;
  double profit_factor, win_rate, avg_trade, avg_win, avg_loss, win_loss_ratio;

  // win_loss_ratio reads avg_win and avg_loss, which are initialised first because they are
  // declared earlier. The percentages are scaled by 100 here.
  explicit Figures(const ReportInput& in)
      : net_pct(metrics::net_profit_pct(in.net_profit, in.initial_capital) * 100.0),
        gross_profit_pct(metrics::gross_profit_pct(in.gross_profit, in.initial_capital) * 100.0),
        gross_loss_pct(metrics::gross_loss_pct(in.gross_loss, in.initial_capital) * 100.0),
        profit_factor(metrics::profit_factor(in.gross_profit, in.gross_loss)),
        win_rate(metrics::win_rate(in.winning_trades, in.closed_trades)),
        avg_trade(metrics::avg_trade(in.net_profit, in.closed_trades)),
        avg_win(metrics::avg_winning_trade(in.gross_profit, in.winning_trades)),
        avg_loss(metrics::avg_losing_trade(in.gross_loss, in.losing_trades)),
        win_loss_ratio(metrics::avg_win_loss_ratio(avg_win, avg_loss)) {}
};

// Money rows hold two lines: the amount, then its percentage of the initial capital. The table
// takes the console width but a default Styling, so this table is never styled.
std::string metrics_table(const ReportInput& in, const Figures& f, const Texts& t, const TableLayout& console) {
  Table table;
  table.borders = Borders::preset(kAsciiFull);
  table.header = Row{{"Metric"}, {"Value"}};
  const auto row = [&](std::string label, std::string value) {
    table.rows.push_back(Row{{std::move(label)}, {std::move(value)}});
  };
  row("Net Profit", t.money(in.net_profit) + "\n" + Texts::percent(f.net_pct));
  row("Gross Profit", t.money(in.gross_profit) + "\n" + Texts::percent(f.gross_profit_pct));
  row("Gross Loss", t.money(in.gross_loss) + "\n" + Texts::percent(f.gross_loss_pct));
  row("Sharpe Ratio", fixed_text(in.sharpe_ratio, 3));
  row("Sortino Ratio", fixed_text(in.sortino_ratio, 3));
  row("Profit Factor", fixed_text(f.profit_factor, 3));
  row("Open P/L", t.money(in.open_profit));
  row("Total Closed Trades", std::to_string(in.closed_trades));
  row("Number Winning Trades", std::to_string(in.winning_trades));
  row("Number Losing Trades", std::to_string(in.losing_trades));
  // The win rate is a fraction: 0.625 shows as "62.50%".
  row("% Profitable", Texts::percent(100.0 * f.win_rate));
  row("Avg Trade", t.money(f.avg_trade));
  row("Avg Winning Trade", t.money(f.avg_win));
  row("Avg Losing Trade", t.money(f.avg_loss));
  row("Ratio Avg Win / Avg Loss", fixed_text(f.win_loss_ratio, 2));
  return render_table(table, TableLayout{console.width, Styling{}});
}

// One row of labels above one row of values, each value coloured by its side of a pivot; the
// console layout decides whether colour shows.
std::string summary_table(const ReportInput& in, const Figures& f, const Texts& t, const TableLayout& console) {
  Table table;
  table.borders = Borders::preset(kUtf8FullCondensed);
  table.borders.modify(kUtf8Full);
  const auto label = [](const char* text) { return Cell{text, true, Colour::None}; };
  const auto value = [](std::string text, Colour c) { return Cell{std::move(text), true, c}; };
  table.rows.push_back(
      Row{label("Net Profit"), label("Total Closed Trades"), label("% Profitable"), label("Profit Factor"),
          label("Avg Trade")});
  table.rows.push_back(Row{
      value(t.money(in.net_profit) + " " + Texts::percent(f.net_pct), sign_colour(in.net_profit, 0.0)),
      value(std::to_string(in.closed_trades), Colour::White),
      value(Texts::percent(100.0 * f.win_rate), sign_colour(f.win_rate, 0.5)),
      value(fixed_text(f.profit_factor, 3), sign_colour(f.profit_factor, 1.0)),
      value(t.money(f.avg_trade), Colour::White),
  });
  return render_table(table, console);
}

// The float nearest to v; beyond the float range an infinity, which the chart leaves out.
float to_float(double v) {
  // Casting a double beyond the float range to float is undefined, so such values become
  // infinities first.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// The net equity over the whole series; bar i is at x = i + 1.
std::string equity_chart(const ReportInput& in) {
  std::vector<ChartPoint> points;
  points.reserve(in.net_equity.size());
  for (size_t i = 0; i < in.net_equity.size(); ++i)
    points.push_back({static_cast<float>(i + 1), to_float(in.net_equity[i])});
  // An empty series has the range 0 to 0 on both axes.
  const bool empty = points.empty();
  LineChart chart;
  // With one bar the x span is zero, and to_dot puts that point mid-canvas.
  chart.x = empty ? AxisRange{} : AxisRange{1.0, static_cast<double>(points.back().x)};
  // The axis is taken from the float values, so every drawn point lies within it. The labels use
  // the doubles: 123456789.01 becomes 123456792 as a float, but its label still reads
  // 123456789.01.
  chart.y = y_range(points, chart.x);
  const AxisRange labelled = y_range(points, chart.x, in.net_equity);
  const ChartLabels labels{empty ? "0" : "1", std::to_string(in.net_equity.size()), fixed_text(labelled.min, 2),
                           fixed_text(labelled.max, 2)};
  return render_line_chart(chart, points, labels);
}

// A signal that arrives once a write has written something ends it short
// instead of with EINTR, so every short write, not only EINTR, lets the
// caller's handlers run before the next write blocks again.
void write_all(int fd, const std::string& text, InterruptCheck between_writes) {
  size_t done = 0;
  // A zero-length write or EINTR simply loops. Any other error is raised, and the check runs only
  // while text remains unwritten.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) fail_system(errno);
    if (n > 0) done += static_cast<size_t>(n);
    if (done < text.size()) between_writes();
  }
}

}  // namespace

std::string fixed_text(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  // NaN and infinities are spelled out, because fixed notation has no digits for them.
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Exact decimal expansion rounded to nearest, ties to even, and unlike
  // printf independent of the locale the host process may have set.
  char buf[400];
  // 400 bytes hold the 309 integer digits of the largest double, plus sign, point and the 2 or 3
  // decimals used here.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

std::string report_text(const ReportInput& in, const TableLayout& console) {
  const Figures f(in);
  // The currency is escaped for the console, and an absent one shows as " ?".
  const Texts t{" " + (in.currency ? escape_for_console(*in.currency) : std::string("?"))};
  // The parts are separated by line feeds, and a final one is added because the chart ends without
  // it.
  return metrics_table(in, f, t, console) + "\n" + summary_table(in, f, t, console) + "\n" + equity_chart(in) +
         "\n";
}

TableLayout stdout_layout() {
  TableLayout layout;
  // When stdout is not a terminal, the default layout is kept, without bold or colour.
  if (::isatty(STDOUT_FILENO) != 1) return layout;
  winsize ws{};
  // The width is taken only when the terminal reports a nonzero column count.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) layout.width = ws.ws_col;
  const char* no_color = std::getenv("NO_COLOR");
  layout.styling.bold = true;
  // Colour is off only when NO_COLOR is set to a non-empty value; bold stays on.
  layout.styling.colour = no_color == nullptr || no_color[0] == '\0';
  return layout;
}

void display_report(const ReportInput& in, InterruptCheck between_writes) {
  // The full text is built before the first write, so an error in building it writes nothing.
  write_all(STDOUT_FILENO, report_text(in, stdout_layout()), between_writes);
}

}  // namespace kv::report
