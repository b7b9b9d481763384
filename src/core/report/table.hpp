#pragma once
// A small text-table renderer for the console: border sets of 19 components,
// column widths from the longest content line, optional stretching and
// wrapping to a known console width, multi-line cells, bold and colour.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::report {

// The terminal's basic colours (the bright variants, not the dark ones).
enum class Colour : uint8_t { None, Red, Green, White };

struct Cell {
  std::string text;  // UTF-8; a line feed starts a new line inside the cell
  bool bold = false;
  Colour fg = Colour::None;
};
using Row = std::vector<Cell>;

// The drawing components, each one character; a blank is not drawn.
struct Borders {
  enum Part : size_t {
    Left, Right, Top, Bottom,
    LeftHeader, HeaderLine, MiddleHeader, RightHeader,
    Vertical, Horizontal, Middle, LeftRow, RightRow,
    TopJoin, BottomJoin, TopLeft, TopRight, BottomLeft, BottomRight,
    kPartCount
  };
  std::array<std::string, kPartCount> parts;

  // A set from exactly 19 characters in the order of `Part`; throws otherwise.
  static Borders preset(std::string_view nineteen);
  // Replaces every component whose character in `nineteen` is not a blank.
  Borders& modify(std::string_view nineteen);
  bool drawn(Part p) const { return parts[p] != " "; }
  const std::string& operator[](Part p) const { return parts[p]; }
};

inline constexpr std::string_view kAsciiFull = "||--+==+|-+||++++++";
inline constexpr std::string_view kUtf8Full = "││──╞═╪╡┆╌┼├┤┬┴┌┐└┘";
inline constexpr std::string_view kUtf8FullCondensed = "││──╞═╪╡┆    ┬┴┌┐└┘";

struct Table {
  Borders borders = Borders::preset(kAsciiFull);
  std::optional<Row> header;
  std::vector<Row> rows;
};

struct Styling {
  bool bold = false;    // write the bold attribute of cells
  bool colour = false;  // write the foreground colour of cells
};

struct TableLayout {
  // Known console width: the table is stretched, or its cells wrapped, to
  // exactly this many columns. Without it every column is as wide as its
  // longest content line.
  std::optional<size_t> width;
  Styling styling;
};

// The table as lines joined by line feeds, without a final line feed.
std::string render_table(const Table& table, const TableLayout& layout);

// Columns a UTF-8 text takes on a terminal (wide East Asian characters take two).
size_t display_width(std::string_view utf8);
// The text with every character that Python does not print
// (core/report/unprintable_char.hpp: controls, line feeds included, format
// characters such as the bidirectional ones, separators and unassigned code
// points) written as \u{..}, and malformed UTF-8 as U+FFFD, so it can neither
// steer a terminal nor show other text than it holds; every other character,
// ASCII or not, is copied.
std::string escape_for_console(std::string_view utf8);

}  // namespace kv::report
