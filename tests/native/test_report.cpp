/*
 * Tests the backtest report: the fixed-point text of numbers, then the plain and styled metrics
 * table, the summary table and the braille equity chart that report_text builds, and
 * display_report writing to descriptor 1. Text checks compare whole reports or chosen lines, using
 * helpers that split SGR sequences from the text and that pick the chart's last 18 lines. Display
 * checks point descriptor 1 at a temporary file, a pseudo-terminal or /dev/full through
 * StdoutRedirect and set NO_COLOR through ScopedEnv. They then compare what arrives with
 * report_text for the layout expected on that target.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>
#include <thread>

#include "core/error.hpp"
#include "core/report/report.hpp"
#include "support.hpp"

using namespace kv::report;
using kv::test::lines_of;

namespace {

// A signal during the write changes nothing here: the write goes on.
void keep_writing() {}

// Non-finite inputs, both for fixed_text and for the chart's equity, which leaves them out.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The chart block: the last 18 lines before the final line feed.
std::vector<std::string> chart_lines(const std::string& report) {
  std::vector<std::string> all = lines_of(report);
  all.pop_back();
  // Of the 18, index 0 is the top border, 1 and 15 are the plot rows carrying the top and bottom
  // value labels, and 8 is the middle row. Index 16 is the bottom border and 17 the axis of point
  // numbers.
  return {all.end() - 18, all.end()};
}

// No width and no styling, the layout compared against output that is not a console.
const TableLayout kPlain{};
// No width, with bold and colour both on.
const TableLayout kColour{std::nullopt, Styling{true, true}};

// Sets only the trade counts, keeping closed_trades equal to their sum; every amount stays at its
// default, shown as 0.00 in the new-backtest test.
ReportInput closed_trades(uint64_t winning, uint64_t losing) {
  ReportInput in;
  in.winning_trades = winning;
  in.losing_trades = losing;
  in.closed_trades = winning + losing;
  return in;
}

// A text's SGR sequences ("\x1b[" parameters "m"), each as its parameters, and
// the text without them. (Scanned by hand: <regex> under the sanitizers'
// instrumentation trips a false -Wmaybe-uninitialized in the library.)
struct SgrSplit {
  std::string plain;
  std::vector<std::string> parameters;
};

// Walks the text once. ESC [ followed by digits and semicolons and then m counts as one sequence.
// Anything else, including a sequence cut short or ending in another letter, goes to plain one
// character at a time.
SgrSplit split_sgr(const std::string& text) {
  SgrSplit out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "\x1b[") == 0) {
      size_t end = i + 2;
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
      // Without the closing m the ESC stays in plain, so the currency test can still see a raw ESC
      // after stripping.
      if (end < text.size() && text[end] == 'm') {
        // Only the parameters, such as "1;92". A bare ESC [ m is kept as an empty string.
        out.parameters.push_back(text.substr(i + 2, end - (i + 2)));
        i = end + 1;
        continue;
      }
    }
    out.plain += text[i++];
  }
  return out;
}

std::string strip_sgr(const std::string& text) { return split_sgr(text).plain; }

// A cell colour of the tables: red, green or white (the parameters end in 91, 92 or 97).
bool sets_bright_colour(const std::string& parameters) {
  // Only the last two characters count, so both "92" and "1;92" match; strings shorter than two
  // never do.
  const size_t n = parameters.size();
  return n >= 2 && parameters[n - 2] == '9' &&
         (parameters[n - 1] == '1' || parameters[n - 1] == '2' || parameters[n - 1] == '7');
}

// Points descriptor 1 elsewhere for the lifetime of the object.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int fd) {
    // Flushed first so text buffered for the old target is not sent to the new one.
    std::fflush(stdout);
    // A copy of the old target, restored in the destructor.
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
  }
  ~StdoutRedirect() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Sets a variable, or removes it when given null, for the scope, then restores the earlier value
// or removes it again if there was none.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Empty when the variable was unset, kept apart from a variable set to an empty string, which
  // the NO_COLOR cases need.
  std::optional<std::string> old_;
};

// A pseudo-terminal in raw mode (no line-feed translation) of the given width.
struct Pty {
  int master = -1, slave = -1;
  explicit Pty(unsigned short columns) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // Any failed step leaves slave at -1, so ok() is false and the terminal test skips.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    // Raw mode stops the terminal turning line feeds into carriage return and line feed, so what
    // the master reads can equal report_text byte for byte.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    // The width stdout_layout is expected to report; the row count is never checked.
    winsize ws{};
    ws.ws_col = columns;
    ws.ws_row = 50;
    ::ioctl(slave, TIOCSWINSZ, &ws);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  bool ok() const { return master >= 0 && slave >= 0; }
};

// Runs `write` with descriptor 1 on the terminal and returns what it wrote there.
template <class F>
std::string through_pty(Pty& pty, size_t expected_size, F write) {
  // Written only by the reader thread and read only after join, so no lock is needed.
  std::string got;
  // Reading while the write runs keeps the terminal's buffer from filling and stalling a long
  // report.
  std::thread reader([&] {
    char buf[4096];
    while (got.size() < expected_size) {
      pollfd p{pty.master, POLLIN, 0};
      // Gives up after 5 seconds without data, so a short write ends in a mismatch, not a hang.
      if (::poll(&p, 1, 5000) <= 0) return;
      const ssize_t n = ::read(pty.master, buf, sizeof buf);
      if (n <= 0) return;
      got.append(buf, static_cast<size_t>(n));
    }
  });
  {
    // Scoped so descriptor 1 is restored before the join.
    StdoutRedirect to_terminal(pty.slave);
    write();
  }
  reader.join();
  // Anything beyond the expected text shows up as a difference.
  char buf[4096];
  // After the expected size is reached, keeps reading while data arrives within 100 ms.
  for (pollfd p{pty.master, POLLIN, 0}; ::poll(&p, 1, 100) > 0;) {
    const ssize_t n = ::read(pty.master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace

TEST(Report, FixedTextRoundsTheExactValueWithTiesToEven) {
  // 0.125 and 0.375 are exact in binary and sit on ties, going to the even digit. 2.675 is held a
  // little below itself and rounds down. -0.0 keeps its sign, and 1e20 is written in full, with no
  // exponent.
  const std::vector<std::tuple<double, int, std::string>> cases = {
      {0.125, 2, "0.12"},   {0.375, 2, "0.38"},   {-12.5, 2, "-12.50"}, {2.675, 2, "2.67"},
      {-0.0, 2, "-0.00"},   {-0.001, 2, "-0.00"}, {1.0005, 3, "1.000"}, {1.0 / 3, 3, "0.333"},
      {1e20, 2, "100000000000000000000.00"},      {kNaN, 2, "NaN"},     {kInf, 3, "inf"},
      {-kInf, 2, "-inf"},
  };
  for (const auto& [v, decimals, text] : cases) EXPECT_EQ(fixed_text(v, decimals), text) << v;
}

// An all-default input shows the currency as ?, NaN ratios and 0.00% percentages. Its chart is
// empty, labelled 0.00 at top and bottom and 0 at both ends of the axis.
TEST(Report, NewBacktestWithoutConsole) {
  // Plot rows are 60 columns between the borders; 13 blank rows plus the two labelled ones make
  // 15.
  const std::string blank_row = "│" + std::string(60, ' ') + "│\n";
  std::string chart = "┌" + std::string() ;
  for (int i = 0; i < 60; ++i) chart += "─";
  chart += "┐\n│" + std::string(60, ' ') + "│ 0.00\n";
  for (int i = 0; i < 13; ++i) chart += blank_row;
  chart += "│" + std::string(60, ' ') + "│ 0.00\n└";
  for (int i = 0; i < 60; ++i) chart += "─";
  chart += "┘\n 0" + std::string(58, ' ') + "0\n";
  EXPECT_EQ(report_text(ReportInput{}, kPlain),
            "+--------------------------+--------+\n"
            "| Metric                   | Value  |\n"
            "+===================================+\n"
            "| Net Profit               | 0.00 ? |\n"
            "|                          | 0.00%  |\n"
            "|--------------------------+--------|\n"
            "| Gross Profit             | 0.00 ? |\n"
            "|                          | 0.00%  |\n"
            "|--------------------------+--------|\n"
            "| Gross Loss               | 0.00 ? |\n"
            "|                          | 0.00%  |\n"
            "|--------------------------+--------|\n"
            "| Sharpe Ratio             | NaN    |\n"
            "|--------------------------+--------|\n"
            "| Sortino Ratio            | NaN    |\n"
            "|--------------------------+--------|\n"
            "| Profit Factor            | NaN    |\n"
            "|--------------------------+--------|\n"
            "| Open P/L                 | 0.00 ? |\n"
            "|--------------------------+--------|\n"
            "| Total Closed Trades      | 0      |\n"
            "|--------------------------+--------|\n"
            "| Number Winning Trades    | 0      |\n"
            "|--------------------------+--------|\n"
            "| Number Losing Trades     | 0      |\n"
            "|--------------------------+--------|\n"
            "| % Profitable             | NaN%   |\n"
            "|--------------------------+--------|\n"
            "| Avg Trade                | NaN ?  |\n"
            "|--------------------------+--------|\n"
            "| Avg Winning Trade        | NaN ?  |\n"
            "|--------------------------+--------|\n"
            "| Avg Losing Trade         | NaN ?  |\n"
            "|--------------------------+--------|\n"
            "| Ratio Avg Win / Avg Loss | NaN    |\n"
            "+--------------------------+--------+\n"
            "┌──────────────┬─────────────────────┬──────────────┬───────────────┬───────────┐\n"
            "│ Net Profit   ┆ Total Closed Trades ┆ % Profitable ┆ Profit Factor ┆ Avg Trade │\n"
            "├╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┤\n"
            "│ 0.00 ? 0.00% ┆ 0                   ┆ NaN%         ┆ NaN           ┆ NaN ?     │\n"
            "└──────────────┴─────────────────────┴──────────────┴───────────────┴───────────┘\n" +
                chart);
}

TEST(Report, NewBacktestOnAConsoleIsBoldAndWhite) {
  const std::vector<std::string> lines = lines_of(report_text(ReportInput{}, kColour));
  EXPECT_EQ(lines[37],
            "│ \x1b[1mNet Profit\x1b[0m   ┆ \x1b[1mTotal Closed Trades\x1b[0m ┆ \x1b[1m% Profitable\x1b[0m ┆ "
            "\x1b[1mProfit Factor\x1b[0m ┆ \x1b[1mAvg Trade\x1b[0m │");
  EXPECT_EQ(lines[39],
            "│ \x1b[1;97m0.00 ? 0.00%\x1b[0m ┆ \x1b[1;97m0\x1b[0m                   ┆ \x1b[1;97mNaN%\x1b[0m         ┆ "
            "\x1b[1;97mNaN\x1b[0m           ┆ \x1b[1;97mNaN ?\x1b[0m     │");
  // The metrics table carries no styling.
  for (size_t i = 0; i < 36; ++i) EXPECT_EQ(lines[i].find('\x1b'), std::string::npos) << lines[i];
}

TEST(Report, SummaryValueColours) {
  struct Case {
    ReportInput in;
    std::string styled;  // one value cell of the summary, codes included
  };
  ReportInput pf_one = closed_trades(1, 1), pf_high = closed_trades(1, 1), pf_low = closed_trades(1, 1);
  pf_one.gross_profit = 10, pf_one.gross_loss = 10;
  pf_high.gross_profit = 15, pf_high.gross_loss = 10;
  pf_low.gross_profit = 5, pf_low.gross_loss = 10;
  ReportInput loss;
  loss.net_profit = -12.5, loss.currency = "EUR";
  ReportInput gain;
  gain.net_profit = 0.125, gain.currency = "EUR";
  // % Profitable is green above 50, red below and white at 50; the profit factor is coloured the
  // same way around 1, and net profit by its sign. 0.125 prints as 0.12 by ties to even. The
  // percentages put each amount over 1000, so -12.5 gives -1.25%.
  const Case cases[] = {
      {closed_trades(3, 1), "\x1b[1;92m75.00%\x1b[0m"},
      {closed_trades(1, 3), "\x1b[1;91m25.00%\x1b[0m"},
      {closed_trades(2, 2), "\x1b[1;97m50.00%\x1b[0m"},
      {pf_one, "\x1b[1;97m1.000\x1b[0m"},
      {pf_high, "\x1b[1;92m1.500\x1b[0m"},
      {pf_low, "\x1b[1;91m0.500\x1b[0m"},
      {loss, "\x1b[1;91m-12.50 EUR -1.25%\x1b[0m"},
      {gain, "\x1b[1;92m0.12 EUR 0.01%\x1b[0m"},
      {ReportInput{}, "\x1b[1;97m0.00 ? 0.00%\x1b[0m"},
  };
  for (const Case& c : cases) EXPECT_NE(report_text(c.in, kColour).find(c.styled), std::string::npos) << c.styled;
}

// Profit factor 150 / 50 = 3.000. Avg Trade is net 100 over 2 trades, each average is over one
// trade, and their ratio is 3.00, with two decimals where the profit factor has three. Every other
// line is a separator, hence the row indices step by 2.
TEST(Report, MetricsOfTwoClosedTrades) {
  ReportInput in = closed_trades(1, 1);
  in.net_profit = 100, in.gross_profit = 150, in.gross_loss = 50, in.open_profit = -3.25;
  in.sharpe_ratio = 1.0 / 3, in.sortino_ratio = -4.0 / 3, in.currency = "EUR";
  const std::vector<std::string> lines = lines_of(report_text(in, kPlain));
  const std::vector<std::pair<size_t, std::string>> rows = {
      {3, "| Net Profit               | 100.00 EUR |"},  {4, "|                          | 10.00%     |"},
      {6, "| Gross Profit             | 150.00 EUR |"},  {7, "|                          | 15.00%     |"},
      {9, "| Gross Loss               | 50.00 EUR  |"},  {10, "|                          | 5.00%      |"},
      {12, "| Sharpe Ratio             | 0.333      |"}, {14, "| Sortino Ratio            | -1.333     |"},
      {16, "| Profit Factor            | 3.000      |"}, {18, "| Open P/L                 | -3.25 EUR  |"},
      {20, "| Total Closed Trades      | 2          |"}, {26, "| % Profitable             | 50.00%     |"},
      {28, "| Avg Trade                | 50.00 EUR  |"}, {30, "| Avg Winning Trade        | 150.00 EUR |"},
      {32, "| Avg Losing Trade         | 50.00 EUR  |"}, {34, "| Ratio Avg Win / Avg Loss | 3.00       |"},
  };
  for (const auto& [i, text] : rows) EXPECT_EQ(lines[i], text);
}

// With a gross loss of 0, both ratios divide by zero and give NaN, as profit_factor_zero does,
// while % Profitable is 0 of 2.
TEST(Report, ZeroGrossLossGivesNaNRatios) {
  ReportInput in = closed_trades(0, 2);  // trades closed at their entry price
  const std::string text = report_text(in, kPlain);
  EXPECT_NE(text.find("| Profit Factor            | NaN "), std::string::npos);
  EXPECT_NE(text.find("| Ratio Avg Win / Avg Loss | NaN "), std::string::npos);
  EXPECT_NE(text.find("| % Profitable             | 0.00% "), std::string::npos);
}

// Bold stays on the 75% cell but no sequence sets red, green or white; with kPlain no ESC appears
// at all.
TEST(Report, ColourIsLeftOutButBoldKeptWhenColourIsOff) {
  const std::string text = report_text(closed_trades(3, 1), TableLayout{std::nullopt, Styling{true, false}});
  EXPECT_NE(text.find("\x1b[1m75.00%\x1b[0m"), std::string::npos);
  for (const std::string& parameters : split_sgr(text).parameters) EXPECT_FALSE(sets_bright_colour(parameters));
  EXPECT_EQ(report_text(closed_trades(3, 1), kPlain).find('\x1b'), std::string::npos);
}

// After stripping SGR, every metrics-table line and the summary's top border measure exactly the
// given width in display columns. The chart's top border has no ┬ and is not checked.
TEST(Report, KnownWidthStretchesBothTables) {
  for (size_t width : {50u, 100u, 160u}) {
    const std::vector<std::string> lines = lines_of(strip_sgr(report_text(closed_trades(3, 1), {width, {true, true}})));
    for (const std::string& l : lines) {
      if (l.starts_with("+") || l.starts_with("|") || (l.starts_with("┌─") && l.find("┬") != std::string::npos)) {
        EXPECT_EQ(display_width(l), width) << l;
      }
    }
  }
}

// 25 points from 1000 to 1024: the top label is the maximum and the bottom the minimum. The axis
// numbers the points 1 to 25, the last right-aligned at the chart's edge.
TEST(Report, ChartSpansTheWholeEquitySeries) {
  ReportInput in;
  for (int i = 0; i < 25; ++i) in.net_equity.push_back(1000.0 + i);
  const std::vector<std::string> chart = chart_lines(report_text(in, kPlain));
  EXPECT_TRUE(chart[1].ends_with("│ 1024.00")) << chart[1];
  EXPECT_TRUE(chart[15].ends_with("│ 1000.00")) << chart[15];
  EXPECT_EQ(chart[17], " 1" + std::string(57, ' ') + "25");
  // The rising line starts in the bottom left corner and ends in the top right one.
  EXPECT_EQ(chart[15], "│⣀⠤⠒⠉" + std::string(56, ' ') + "│ 1000.00");
  EXPECT_EQ(chart[1], "│" + std::string(56, ' ') + "⣀⠤⠒⠉│ 1024.00");
}

// Only 1000, 1010 and 990 are drawn, so the labels are 1010 and 990. The axis still ends at 8, the
// count of all entries.
TEST(Report, NonFiniteEquityValuesAreLeftOut) {
  ReportInput in;
  in.net_equity = {kNaN, 1000.0, kInf, 1010.0, -kInf, 990.0, kNaN, 1e300};  // 1e300 overflows a float
  const std::vector<std::string> chart = chart_lines(report_text(in, kPlain));
  EXPECT_TRUE(chart[1].ends_with("│ 1010.00")) << chart[1];
  EXPECT_TRUE(chart[15].ends_with("│ 990.00")) << chart[15];
  EXPECT_TRUE(chart[17].ends_with("8")) << chart[17];
}

// Labels come from the double values, printed to the cent, even where the drawing's float cannot
// hold them.
TEST(Report, ChartLabelsTheRangeAtTheEquitysOwnPrecision) {
  ReportInput in;
  in.net_equity = {123456789.12, 123456700.01, 123456788.99};  // a float holds neither end to the cent
  const std::vector<std::string> chart = chart_lines(report_text(in, kPlain));
  EXPECT_TRUE(chart[1].ends_with("│ 123456789.12")) << chart[1];
  EXPECT_TRUE(chart[15].ends_with("│ 123456700.01")) << chart[15];
}

// Equal values give the same top and bottom label and one level line of ⠤ across all 60 columns of
// the middle row, index 8.
TEST(Report, FlatEquityDrawsOneLevelLine) {
  ReportInput in;
  in.net_equity.assign(10, 1000.0);
  const std::vector<std::string> chart = chart_lines(report_text(in, kPlain));
  EXPECT_TRUE(chart[1].ends_with("│ 1000.00"));
  EXPECT_TRUE(chart[15].ends_with("│ 1000.00"));
  std::string level;
  for (int i = 0; i < 60; ++i) level += "⠤";
  EXPECT_EQ(chart[8], "│" + level + "│");
}

TEST(Report, ControlCharactersOfTheCurrencyAreNotWrittenRaw) {
  ReportInput in = closed_trades(1, 0);
  in.currency = "E\x1b]0;pwned\x07UR\n\xc2\x9b" "2J";
  for (const TableLayout& layout : {kPlain, kColour, TableLayout{40, Styling{true, true}}}) {
    const std::string text = report_text(in, layout);
    EXPECT_EQ(strip_sgr(text).find_first_of("\x1b\x07"), std::string::npos);
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
  }
  EXPECT_NE(report_text(in, kPlain).find("| Open P/L                 | 0.00 E\\u{1b}]0;pwned\\u{7}UR\\u{a}\\u{9b}2J |"),
            std::string::npos);
}

TEST(Report, DisplayWritesToDescriptorOneWithoutStylingWhenNotAConsole) {
  char path[] = "/tmp/kelvane_report_XXXXXX";
  // mkstemp fills in the X's and opens the file; NO_COLOR is removed so only the non-console
  // target can turn styling off.
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ReportInput in = closed_trades(3, 1);
  in.net_equity = {1000, 1010, 1005};
  {
    const ScopedEnv colour("NO_COLOR", nullptr);
    StdoutRedirect to_file(fd);
    // A file gives no width, unlike the terminal below.
    EXPECT_FALSE(stdout_layout().width.has_value());
    display_report(in, keep_writing);
  }
  std::string got(1 << 16, '\0');
  // pread reads from offset 0, since the write left the shared file offset at the end.
  const ssize_t n = ::pread(fd, got.data(), got.size(), 0);
  // A failed read counts as empty, so the comparison then fails.
  got.resize(n > 0 ? static_cast<size_t>(n) : 0);
  ::close(fd);
  ::unlink(path);
  EXPECT_EQ(got, report_text(in, kPlain));
}

TEST(Report, DisplayOnATerminalUsesItsWidthAndColoursUnlessNoColor) {
  struct Case {
    const char* no_color;
    bool colour;
  };
  ReportInput in = closed_trades(3, 1);
  in.net_profit = 25;
  in.net_equity = {1000, 1010, 1025};
  // NO_COLOR unset or empty keeps colour; any non-empty value turns it off, and bold stays on
  // either way.
  for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}}) {
    Pty pty(100);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    const ScopedEnv env("NO_COLOR", c.no_color);
    TableLayout seen;
    {
      StdoutRedirect to_terminal(pty.slave);
      seen = stdout_layout();
    }
    EXPECT_EQ(seen.width, std::optional<size_t>(100));
    EXPECT_TRUE(seen.styling.bold);
    EXPECT_EQ(seen.styling.colour, c.colour);
    const std::string expected = report_text(in, TableLayout{100, Styling{true, c.colour}});
    EXPECT_EQ(through_pty(pty, expected.size(), [&] { display_report(in, keep_writing); }), expected);
    // Checks that the expected text itself differs between the cases, so the comparison above
    // really tests the colour choice.
    EXPECT_EQ(expected.find("\x1b[1;92m75.00%\x1b[0m") != std::string::npos, c.colour);
  }
}

TEST(Report, FailedWriteRaises) {
  // Every write to /dev/full fails with no space left; display_report must turn that into
  // kv::Error. The test skips where the device is absent.
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  StdoutRedirect to_full(full);
  EXPECT_THROW(display_report(ReportInput{}, keep_writing), kv::Error);
  ::close(full);
}
