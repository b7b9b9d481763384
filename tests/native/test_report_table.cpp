#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/report/table.hpp"
#include "support.hpp"

using namespace kv::report;
using kv::test::lines_of;

namespace {

// A header plus two rows. The "1\n22" value spans two lines, and both columns end up five wide:
// "alpha" beats "Name", and "Value" beats "22" and "333".
Table name_value_table() {
  Table t;
  t.header = Row{{"Name"}, {"Value"}};
  t.rows = {Row{{"alpha"}, {"1\n22"}}, Row{{"b"}, {"333"}}};
  return t;
}

// In a cell, the second field asks for bold and the third for a colour. Row one is bold in both
// cells with "bb" green; row two has only "d" coloured red.
Table styled_table(std::string_view borders) {
  Table t;
  t.borders = Borders::preset(borders);
  t.rows = {Row{{"a", true}, {"bb", true, Colour::Green}}, Row{{"ccc"}, {"d", false, Colour::Red}}};
  return t;
}

}  // namespace

TEST(ReportTable, ColumnsAreAsWideAsTheirLongestLine) {
  // Padding is one blank on each side, so a five-wide column draws seven dashes. The header line
  // fills the whole inner width with '='. The second line of "1\n22" leaves the first column blank
  // on that line.
  EXPECT_EQ(render_table(name_value_table(), {}),
            "+-------+-------+\n"
            "| Name  | Value |\n"
            "+===============+\n"
            "| alpha | 1     |\n"
            "|       | 22    |\n"
            "|-------+-------|\n"
            "| b     | 333   |\n"
            "+-------+-------+");
}

// The condensed preset draws no separator between body rows.
TEST(ReportTable, CondensedPresetWithFullModifierDrawsEveryLine) {
  Table t = styled_table(kUtf8FullCondensed);
  EXPECT_EQ(render_table(t, {}),
            "┌─────┬────┐\n"
            "│ a   ┆ bb │\n"
            "│ ccc ┆ d  │\n"
            "└─────┴────┘");
  // Modifying with the full preset makes every part equal to that preset's, so the row separator
  // comes back.
  t.borders.modify(kUtf8Full);
  EXPECT_EQ(t.borders.parts, Borders::preset(kUtf8Full).parts);
  EXPECT_EQ(render_table(t, {}),
            "┌─────┬────┐\n"
            "│ a   ┆ bb │\n"
            "├╌╌╌╌╌┼╌╌╌╌┤\n"
            "│ ccc ┆ d  │\n"
            "└─────┴────┘");
}

// A preset string must hold exactly 19 characters: four characters and twenty characters both
// throw kv::Error. The parts are read by name, such as HeaderLine and BottomRight.
TEST(ReportTable, BorderSetNeedsNineteenCharacters) {
  EXPECT_THROW(Borders::preset("||--"), kv::Error);
  EXPECT_THROW(Borders::preset(std::string(kUtf8Full) + "x"), kv::Error);
  EXPECT_EQ(Borders::preset(kAsciiFull)[Borders::HeaderLine], "=");
  EXPECT_EQ(Borders::preset(kUtf8Full)[Borders::BottomRight], "┘");
}

// The natural table is 17 columns wide, so 13 columns are added: 7 go to the first column (7+7=14
// dashes) and 6 to the second (7+6=13).
TEST(ReportTable, KnownWidthStretchesTheTable) {
  const std::string text = render_table(name_value_table(), {30, {}});
  EXPECT_EQ(text,
            "+--------------+-------------+\n"
            "| Name         | Value       |\n"
            "+============================+\n"
            "| alpha        | 1           |\n"
            "|              | 22          |\n"
            "|--------------+-------------|\n"
            "| b            | 333         |\n"
            "+--------------+-------------+");
}

// At width 17 the frame and padding take 7 columns, leaving 5 per column. The first text breaks at
// blanks into pieces of at most five; "abcdefghij" has no blank, so it is cut after five
// characters.
TEST(ReportTable, NarrowWidthWrapsAtBlanksAndCutsLongWords) {
  Table t;
  t.rows = {Row{{"Ratio Avg Win / Avg Loss"}, {"abcdefghij"}}};
  EXPECT_EQ(render_table(t, {17, {}}),
            "+-------+-------+\n"
            "| Ratio | abcde |\n"
            "| Avg   | fghij |\n"
            "| Win / |       |\n"
            "| Avg   |       |\n"
            "| Loss  |       |\n"
            "+-------+-------+");
}

// Natural widths are 2, 40 and 43, plus 10 for borders and padding, which makes 95. Every line
// must match the requested width exactly, and up to 95 the two-wide column is never shrunk.
TEST(ReportTable, NarrowColumnsKeepTheirWidthWhileWideOnesShare) {
  Table t;
  t.rows = {Row{{"ab"}, {std::string(40, 'x')}, {"the quick brown fox jumps over the lazy dog"}}};
  // Natural widths need 95 columns; narrower consoles wrap, wider ones stretch.
  for (size_t width : {30u, 45u, 60u, 94u, 95u, 200u}) {
    const std::vector<std::string> lines = lines_of(render_table(t, {width, {}}));
    for (const std::string& l : lines) EXPECT_EQ(display_width(l), width) << l;
    if (width <= 95) {
      EXPECT_EQ(lines[1].substr(0, 6), "| ab |") << width;
    }
  }
}

// The frame and one column each need 9, more than the requested 3. The output is still 9 wide, and
// each cell is cut into one-character lines.
TEST(ReportTable, WidthTooSmallForTheFrameGivesOneColumnPerCell) {
  Table t;
  t.rows = {Row{{"abc"}, {"de"}}};
  EXPECT_EQ(render_table(t, {3, {}}),
            "+---+---+\n"
            "| a | d |\n"
            "| b | e |\n"
            "| c |   |\n"
            "+---+---+");
}

TEST(ReportTable, StylingIsWrittenOnlyWhereAllowed) {
  const Table t = styled_table(kUtf8Full);
  struct Case {
    Styling styling;
    std::string first_row, second_row;
  };
  const Case cases[] = {
      {{false, false}, "│ a   ┆ bb │", "│ ccc ┆ d  │"},
      {{true, false}, "│ \x1b[1ma\x1b[0m   ┆ \x1b[1mbb\x1b[0m │", "│ ccc ┆ d  │"},
      {{true, true}, "│ \x1b[1ma\x1b[0m   ┆ \x1b[1;92mbb\x1b[0m │", "│ ccc ┆ \x1b[91md\x1b[0m  │"},
      {{false, true}, "│ a   ┆ \x1b[92mbb\x1b[0m │", "│ ccc ┆ \x1b[91md\x1b[0m  │"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = lines_of(render_table(t, {std::nullopt, c.styling}));
    EXPECT_EQ(lines[1], c.first_row);
    EXPECT_EQ(lines[3], c.second_row);
  }
}

// White is written with the bright code 97, matching the bright green and red.
TEST(ReportTable, WhiteIsTheBrightVariant) {
  Table t;
  t.borders = Borders::preset(kAsciiFull);
  t.rows = {Row{{"w", false, Colour::White}}};
  EXPECT_EQ(lines_of(render_table(t, {std::nullopt, {false, true}}))[1], "| \x1b[97mw\x1b[0m |");
}

TEST(ReportTable, ControlCharactersInCellsAreEscaped) {
  Table t;
  t.rows = {Row{{"E\x1b[2JUR\tx"}}};
  EXPECT_EQ(lines_of(render_table(t, {}))[1], "| E\\u{1b}[2JUR\\u{9}x |");
}

// Header and body cells are both escaped before widths are taken: the second column is 17 wide,
// the length of its escaped body text, so the nine-character escaped header is padded to match.
TEST(ReportTable, BidirectionalControlsInEveryCellAreEscaped) {
  Table t;
  t.header = Row{{"\u202e1"}, {"2\u2066"}};
  t.rows = {Row{{"\U000E0041"}, {"\u200f3\ufeff"}}};
  const auto lines = lines_of(render_table(t, {}));
  EXPECT_EQ(lines[1], "| \\u{202e}1 | 2\\u{2066}         |");
  EXPECT_EQ(lines[3], "| \\u{e0041} | \\u{200f}3\\u{feff} |");
}

TEST(ReportTable, EscapeForConsole) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"USD", "USD"},
      {"E\x1bUR", "E\\u{1b}UR"},
      {"a\nb\r", "a\\u{a}b\\u{d}"},
      {std::string("\0", 1), "\\u{0}"},
      {"\x7f", "\\u{7f}"},
      {"\xc2\x9b" "31m", "\\u{9b}31m"},  // the one-character CSI
      {"\xe2\x82\xac", "\xe2\x82\xac"},   // the euro sign passes
      {"\xff\xc3", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\u202eDSU", "\\u{202e}DSU"},  // would show "USD" reversed
      {"1\u20282", "1\\u{2028}2"},
      {"\u061cUSD\u00ad", "\\u{61c}USD\\u{ad}"},  // a bidirectional mark, a soft hyphen
      {"U\u00a0S\u3000D", "U\\u{a0}S\\u{3000}D"},  // blanks other than the ASCII space
      {"\ue000\U000f0000\uffff\u0378", "\\u{e000}\\u{f0000}\\u{ffff}\\u{378}"},  // private, unassigned
      {"Ünïcödé 人民币 😀", "Ünïcödé 人民币 😀"},  // printable beyond ASCII
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_for_console(in), out);
}

// Columns differ from bytes: a three-byte sequence counts 1, a six-byte one 4, and a three-byte
// pair whose second part adds no column counts 1.
TEST(ReportTable, DisplayWidthCountsTerminalColumns) {
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"", 0}, {"abc", 3}, {"\xe2\x82\xac", 1}, {"\xe6\x97\xa5\xe6\x9c\xac", 4}, {"e\xcc\x81", 1}, {"┆╌", 2},
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(display_width(text), width) << text;
}

// The first cell measures 4 columns, so it gets one blank of fill plus the padding to match
// "abcde".
TEST(ReportTable, WideCharactersAlignColumns) {
  Table t;
  t.rows = {Row{{"\xe6\x97\xa5\xe6\x9c\xac"}}, Row{{"abcde"}}};
  EXPECT_EQ(render_table(t, {}),
            "+-------+\n"
            "| \xe6\x97\xa5\xe6\x9c\xac  |\n"
            "|-------|\n"
            "| abcde |\n"
            "+-------+");
}
