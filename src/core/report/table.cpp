/*
 * Turns a Table into console text. The Renderer constructor prepares every cell before anything is
 * drawn. It splits each cell at its line feeds and escapes every line, then takes each column's
 * natural width from its widest line. When the layout gives a console width, it fits those widths
 * to what the frame leaves. render() then draws the top rule, each row's lines with a header or
 * row rule between rows, and the bottom rule. Border sets, display_width and escape_for_console
 * are the shared helpers this drawing relies on.
 */
#include "core/report/table.hpp"

#include <algorithm>
#include <numeric>

#include "core/error.hpp"
#include "core/report/unprintable_char.hpp"
#include "core/utf8.hpp"

namespace kv::report {

namespace {

using utf8::Decoded;
using utf8::decode;

// Columns of one character: none for the controls and invisible characters
// and the combining marks, two for the East Asian wide and fullwidth blocks
// and the common emoji blocks, one otherwise. The listed blocks, not the full
// Unicode width data.
size_t char_width(char32_t cp) {
  const auto in = [cp](char32_t lo, char32_t hi) { return cp >= lo && cp <= hi; };
  // Controls are tested first, so they count as zero columns even when they lie inside one of the
  // ranges below.
  if (utf8::is_control_or_invisible(cp)) return 0;
  if (in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) || in(0x20D0, 0x20FF) ||
      in(0xFE00, 0xFE0F) || in(0xFE20, 0xFE2F))
    return 0;
  if (in(0x1100, 0x115F) || in(0x2E80, 0x303E) || in(0x3041, 0x33FF) || in(0x3400, 0x4DBF) ||
      in(0x4E00, 0x9FFF) || in(0xA000, 0xA4CF) || in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) ||
      in(0xFE30, 0xFE4F) || in(0xFF00, 0xFF60) || in(0xFFE0, 0xFFE6) || in(0x1F300, 0x1F64F) ||
      in(0x1F900, 0x1F9FF) || in(0x20000, 0x3FFFD))
    return 2;
  return 1;
}

// Always yields at least one line: "" gives [""], and "a\n" gives ["a", ""], so a trailing line
// feed adds an empty last line.
std::vector<std::string> split_lines(std::string_view s) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t lf = s.find('\n', start);
    lines.emplace_back(s.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (lf == std::string_view::npos) return lines;
    start = lf + 1;
  }
}

// Cuts a word wider than the column into pieces of at most `width` columns;
// a character wider than the column stands alone.
std::vector<std::string> split_word(const std::string& word, size_t width) {
  // Starts with one empty piece, so an empty word yields one empty piece rather than none.
  std::vector<std::string> pieces(1);
  size_t used = 0;
  for (size_t i = 0; i < word.size();) {
    const Decoded d = decode(word, i);
    const size_t w = char_width(d.cp);
    // The used > 0 test puts a character wider than the column into an empty piece of its own
    // instead of looping. A zero-width mark never opens a new piece, so it stays with the
    // character before it.
    if (used + w > width && used > 0) {
      pieces.emplace_back();
      used = 0;
    }
    pieces.back().append(word, i, d.len);
    used += w;
    i += d.len;
  }
  return pieces;
}

// Greedy wrap at blanks; words longer than the column are cut.
std::vector<std::string> wrap_line(const std::string& line, size_t width) {
  // Lines that already fit are returned whole, so their runs of blanks are kept.
  if (display_width(line) <= width) return {line};
  std::vector<std::string> out;
  std::string current;
  bool open = false;  // `current` holds a line under construction
  size_t start = 0;
  for (;;) {
    const size_t blank = line.find(' ', start);
    const std::string word = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    // Each blank separates two words, so consecutive blanks give empty words that are joined back
    // with single blanks while they fit.
    if (open && display_width(current) + 1 + display_width(word) <= width) {
      current += ' ';
      current += word;
    } else {
      if (open) out.push_back(current);
      // Every piece but the last is a finished line; the last stays open so the following words
      // can join it. Width 5, "ab cdefgh i": "ab", then "cdefg", then "h i".
      std::vector<std::string> pieces = split_word(word, width);
      for (size_t k = 0; k + 1 < pieces.size(); ++k) out.push_back(pieces[k]);
      current = pieces.back();
      open = true;
    }
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  out.push_back(current);
  return out;
}

// Widths that fill `available` content columns: natural widths stretched
// evenly when they fit, otherwise narrow columns keep their width and the
// wide ones share what is left.
std::vector<size_t> fit_widths(const std::vector<size_t>& natural, size_t available) {
  const size_t n = natural.size();
  std::vector<size_t> widths(n, 1);
  // When even one column each cannot fit, every column gets width 1 and the table is wider than
  // asked.
  if (n == 0 || available < n) return widths;
  const size_t total = std::accumulate(natural.begin(), natural.end(), size_t{0});
  if (total <= available) {
    const size_t extra = available - total;
    // Spare columns are spread evenly, with the remainder going to the leftmost columns. For
    // natural [3,5] and available 11: extra 3, each gets 1, and column 0 gets the leftover 1,
    // giving [5,6].
    for (size_t c = 0; c < n; ++c) widths[c] = natural[c] + extra / n + (c < extra % n ? 1 : 0);
    return widths;
  }
  std::vector<bool> settled(n, false);
  size_t remaining = available, open = n;
  // Each pass compares the unsettled columns with the share computed before the pass. Settling a
  // narrow column raises the share of the rest, so passes repeat until none settles. For natural
  // [2,10,20] and available 20: share 6 settles column 0, share 9 settles nothing, and the other
  // two get 9 each.
  for (bool changed = true; changed && open > 0;) {
    changed = false;
    const size_t share = remaining / open;
    for (size_t c = 0; c < n; ++c) {
      if (!settled[c] && natural[c] <= share) {
        settled[c] = true, widths[c] = natural[c], remaining -= natural[c], --open, changed = true;
      }
    }
  }
  size_t k = 0;
  for (size_t c = 0; c < n; ++c) {
    if (settled[c]) continue;
    // Reached only for unsettled columns, so open is at least 1 here. Leftover columns go to the
    // leftmost of them.
    widths[c] = std::max<size_t>(1, remaining / open + (k < remaining % open ? 1 : 0));
    ++k;
  }
  return widths;
}

std::string style_prefix(const Cell& cell, const Styling& styling) {
  std::string codes;
  // The SGR parameters are 1 for bold and 91, 92 or 97 for bright red, green or white. Both
  // together give "\x1b[1;91m"; nothing at all gives an empty prefix.
  if (styling.bold && cell.bold) codes = "1";
  if (styling.colour && cell.fg != Colour::None) {
    if (!codes.empty()) codes += ';';
    codes += cell.fg == Colour::Red ? "91" : cell.fg == Colour::Green ? "92" : "97";
  }
  return codes.empty() ? std::string() : "\x1b[" + codes + "m";
}

class Renderer {
 public:
  Renderer(const Table& table, const TableLayout& layout) : t_(table), layout_(layout) {
    // The header is prepared first, so rows_[0] is the header whenever there is one.
    if (t_.header) rows_.push_back(prepare(*t_.header));
    for (const Row& r : t_.rows) rows_.push_back(prepare(r));
    // The column count is the longest row, and shorter rows draw blank cells for their missing
    // columns.
    for (const auto& r : rows_) columns_ = std::max(columns_, r.size());
    widths_ = natural_widths();
    if (layout_.width) {
      const size_t fixed = frame_width();
      // A console narrower than the frame leaves 0 columns for content, which fit_widths turns
      // into all ones.
      widths_ = fit_widths(widths_, *layout_.width > fixed ? *layout_.width - fixed : 0);
    }
  }

  std::string render() {
    const Borders& b = t_.borders;
    const bool has_header = t_.header.has_value();
    rule(b[Borders::TopLeft], b[Borders::Top], b[Borders::TopJoin], b[Borders::TopRight], b.drawn(Borders::Top));
    for (size_t r = 0; r < rows_.size(); ++r) {
      // The rule below the header uses the header-line parts; every other rule between rows uses
      // the row parts.
      if (r > 0) {
        if (has_header && r == 1)
          rule(b[Borders::LeftHeader], b[Borders::HeaderLine], b[Borders::MiddleHeader], b[Borders::RightHeader],
               b.drawn(Borders::HeaderLine));
        else
          rule(b[Borders::LeftRow], b[Borders::Horizontal], b[Borders::Middle], b[Borders::RightRow],
               b.drawn(Borders::Horizontal));
      }
      // The source row gives each cell's styling; a header shifts the Table row index down by one.
      content(rows_[r], has_header && r == 0 ? *t_.header : t_.rows[r - (has_header ? 1 : 0)]);
    }
    rule(b[Borders::BottomLeft], b[Borders::Bottom], b[Borders::BottomJoin], b[Borders::BottomRight],
         b.drawn(Borders::Bottom));
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i > 0) out += '\n';
      out += lines_[i];
    }
    return out;
  }

 private:
  using CellLines = std::vector<std::string>;

  static std::vector<CellLines> prepare(const Row& row) {
    std::vector<CellLines> cells;
    for (const Cell& c : row) {
      CellLines lines;
      // Splitting happens before escaping because escape_for_console would turn the line feeds
      // into escapes.
      for (const std::string& l : split_lines(c.text)) lines.push_back(escape_for_console(l));
      cells.push_back(std::move(lines));
    }
    return cells;
  }

  std::vector<size_t> natural_widths() const {
    // Each column is at least one wide, even when all its cells are empty.
    std::vector<size_t> w(columns_, 1);
    for (const auto& r : rows_)
      for (size_t c = 0; c < r.size(); ++c)
        for (const std::string& l : r[c]) w[c] = std::max(w[c], display_width(l));
    return w;
  }

  // Columns taken by borders, separators and the blank on each side of a cell.
  size_t frame_width() const {
    const Borders& b = t_.borders;
    // Two columns per cell for its padding blanks. Three columns with left, right and vertical
    // borders give 6 + 2 + 2 = 10.
    size_t w = 2 * columns_;
    if (b.drawn(Borders::Left)) ++w;
    if (b.drawn(Borders::Right)) ++w;
    if (b.drawn(Borders::Vertical) && columns_ > 0) w += columns_ - 1;
    return w;
  }

  void rule(const std::string& left, const std::string& fill, const std::string& mid, const std::string& right,
            bool drawn) {
    if (!drawn) return;
    const Borders& b = t_.borders;
    // A blank corner or join inside a drawn rule is replaced with the fill, so the rule stays
    // unbroken.
    const auto join = [&](const std::string& ch) { return ch == " " ? fill : ch; };
    std::string line;
    if (b.drawn(Borders::Left)) line += join(left);
    for (size_t c = 0; c < columns_; ++c) {
      if (c > 0 && b.drawn(Borders::Vertical)) line += join(mid);
      // The two extra fill characters cover the blank on each side of the cell.
      for (size_t k = 0; k < widths_[c] + 2; ++k) line += fill;
    }
    if (b.drawn(Borders::Right)) line += join(right);
    lines_.push_back(std::move(line));
  }

  void content(const std::vector<CellLines>& cells, const Row& source) {
    const Borders& b = t_.borders;
    std::vector<CellLines> wrapped(columns_);
    size_t height = 1;
    for (size_t c = 0; c < columns_; ++c) {
      if (c < cells.size())
        for (const std::string& l : cells[c])
          for (std::string& piece : layout_.width ? wrap_line(l, widths_[c]) : CellLines{l})
            wrapped[c].push_back(std::move(piece));
      // The row is as tall as its tallest wrapped cell, and shorter cells are padded with blank
      // lines.
      height = std::max(height, wrapped[c].size());
    }
    for (size_t k = 0; k < height; ++k) {
      std::string line;
      if (b.drawn(Borders::Left)) line += b[Borders::Left];
      for (size_t c = 0; c < columns_; ++c) {
        if (c > 0 && b.drawn(Borders::Vertical)) line += b[Borders::Vertical];
        const std::string text = k < wrapped[c].size() ? wrapped[c][k] : std::string();
        // Styling is applied only to non-empty text and is closed with the reset code. Padding is
        // measured on the text alone, so escape codes take no columns.
        const std::string prefix = c < source.size() && !text.empty() ? style_prefix(source[c], layout_.styling) : "";
        line += ' ';
        line += prefix + text + (prefix.empty() ? "" : "\x1b[0m");
        // The min keeps the padding from underflowing when a lone character is wider than its
        // column.
        line.append(widths_[c] - std::min(widths_[c], display_width(text)) + 1, ' ');
      }
      if (b.drawn(Borders::Right)) line += b[Borders::Right];
      lines_.push_back(std::move(line));
    }
  }

  // Both references are held as given, so a Renderer must not outlive its table or layout;
  // render_table uses a temporary.
  const Table& t_;
  const TableLayout& layout_;
  std::vector<std::vector<CellLines>> rows_;  // header first, when there is one
  size_t columns_ = 0;
  std::vector<size_t> widths_;
  std::vector<std::string> lines_;
};

}  // namespace

Borders Borders::preset(std::string_view nineteen) {
  Borders b;
  size_t k = 0;
  // Every character is counted, but only the first 19 are stored. Each part keeps the exact bytes
  // of its UTF-8 character.
  for (size_t i = 0; i < nineteen.size(); ++k) {
    const Decoded d = decode(nineteen, i);
    if (k < kPartCount) b.parts[k] = std::string(nineteen.substr(i, d.len));
    i += d.len;
  }
  // Throws a Value error when the count is not 19, whether there are too few characters or too
  // many.
  if (k != kPartCount) fail(ErrKind::Value, "a border set has 19 characters, got " + std::to_string(k));
  return b;
}

Borders& Borders::modify(std::string_view nineteen) {
  // Parsing through preset means a wrong count throws here too, before any part is changed.
  const Borders m = preset(nineteen);
  for (size_t k = 0; k < kPartCount; ++k)
    if (m.drawn(static_cast<Part>(k))) parts[k] = m.parts[k];
  return *this;
}

size_t display_width(std::string_view utf8) {
  size_t w = 0;
  for (size_t i = 0; i < utf8.size();) {
    const Decoded d = decode(utf8, i);
    // The sum of the character widths. "日本a" gives 2 + 2 + 1 = 5.
    w += char_width(d.cp);
    i += d.len;
  }
  return w;
}

std::string escape_for_console(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const Decoded d = decode(text, i);
    // Printable characters are re-encoded with utf8::append rather than copied byte by byte.
    if (is_python_unprintable(d.cp))
      utf8::append_escape(out, d.cp);
    else
      utf8::append(out, d.cp);
    i += d.len;
  }
  return out;
}

// The Renderer lives only for this call, which keeps its references valid.
std::string render_table(const Table& table, const TableLayout& layout) { return Renderer(table, layout).render(); }

}  // namespace kv::report
