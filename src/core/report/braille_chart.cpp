/*
 * Draws line charts as text. A BrailleCanvas keeps one byte of dot bits per character cell: set()
 * and the integer line() turn dots on, and lines() writes each cell as a UTF-8 Braille character
 * or a blank. render_line_chart maps each drawn point to a dot through to_dot, joins consecutive
 * drawn points and frames the canvas with box-drawing characters and labels. y_range gives the y
 * span of exactly the points a chart over a given x range draws, so a caller can choose the y axis
 * first.
 */
#include "core/report/braille_chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace kv::report {

namespace {

// Bit of dot (dx, dy) within a cell, in the Unicode Braille pattern order.
constexpr uint8_t kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Every code point from U+2800 to U+28FF takes three UTF-8 bytes, so the encoding is fixed: for
// bits 0x01, U+2801 gives E2 A0 81.
void append_braille(std::string& out, uint8_t bits) {
  const char32_t cp = 0x2800 + bits;
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// Both ends are included, and NaN fails both comparisons.
bool contains(AxisRange r, double v) { return v >= r.min && v <= r.max; }

// Dot position of v along an axis of `dots` dots; a zero span maps to the middle.
int64_t to_dot(double v, AxisRange r, size_t dots) {
  // Maps r.min to dot 0 and r.max to dot dots - 1, rounding to nearest. For 120 dots over 1..100,
  // v = 50 gives 49 / 99 * 119 ≈ 58.9, which is dot 59. A NaN, infinite or non-positive span gives
  // (dots - 1) / 2, truncated. Callers pass at least one dot.
  const double span = r.max - r.min;
  const double last = static_cast<double>(dots - 1);
  if (!(span > 0.0) || !std::isfinite(span)) return static_cast<int64_t>(last / 2.0);
  return static_cast<int64_t>(std::lround((v - r.min) / span * last));
}

}  // namespace

BrailleCanvas::BrailleCanvas(size_t columns, size_t rows)
    : columns_(columns), rows_(rows), cells_(columns * rows, 0) {}

void BrailleCanvas::set(int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= static_cast<int64_t>(width_dots()) || y >= static_cast<int64_t>(height_dots()))
    return;
  // The cell is row y / 4 and column x / 2, and the bit comes from the dot within it: dot (3, 5)
  // sets 0x10 in the cell at row 1, column 1.
  cells_[static_cast<size_t>(y / 4) * columns_ + static_cast<size_t>(x / 2)] |= kDotBit[y % 4][x % 2];
}

void BrailleCanvas::line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  // dx is kept positive and dy negative, and err tracks the distance from the ideal line. A step
  // moves x when 2 * err ≥ dy and y when 2 * err ≤ dx, so a diagonal step moves both. Both ends
  // are drawn, and set() drops dots off the canvas.
  const int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
  const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t err = dx + dy;
  for (;;) {
    set(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    const int64_t e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

std::vector<std::string> BrailleCanvas::lines() const {
  // Each row has one character per cell. Its byte length varies, because a blank is one byte and a
  // Braille character is three.
  std::vector<std::string> out(rows_);
  for (size_t r = 0; r < rows_; ++r)
    for (size_t c = 0; c < columns_; ++c) {
      const uint8_t bits = cells_[r * columns_ + c];
      if (bits == 0)
        out[r] += ' ';
      else
        append_braille(out[r], bits);
    }
  return out;
}

namespace {
// The range of y_of(i) over the points that a chart over `x` draws.
template <class YOf>
AxisRange range_of_drawn(std::span<const ChartPoint> points, AxisRange x, YOf y_of) {
  // The same finiteness and x filter as render_line_chart is used, without the y filter, so the
  // result can serve as the chart's y range.
  std::optional<AxisRange> r;
  for (size_t i = 0; i < points.size(); ++i) {
    const ChartPoint& p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !contains(x, p.x)) continue;
    const double y = y_of(i);
    if (!r)
      r = AxisRange{y, y};
    else
      r->min = std::min(r->min, y), r->max = std::max(r->max, y);
  }
  return r.value_or(AxisRange{});
}
}  // namespace

AxisRange y_range(std::span<const ChartPoint> points, AxisRange x) {
  return range_of_drawn(points, x, [&](size_t i) { return static_cast<double>(points[i].y); });
}

// exact_y is indexed like points and must be at least as long.
AxisRange y_range(std::span<const ChartPoint> points, AxisRange x, std::span<const double> exact_y) {
  return range_of_drawn(points, x, [&](size_t i) { return exact_y[i]; });
}

std::string render_line_chart(const LineChart& chart, std::span<const ChartPoint> points,
                              const ChartLabels& labels) {
  BrailleCanvas canvas(chart.columns, chart.rows);
  // A canvas without cells draws nothing, but the frame and labels are still written.
  if (chart.columns > 0 && chart.rows > 0) {
    std::optional<std::pair<int64_t, int64_t>> previous;
    for (const ChartPoint& p : points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !contains(chart.x, p.x) || !contains(chart.y, p.y)) continue;
      const int64_t px = to_dot(p.x, chart.x, canvas.width_dots());
      // The y value is flipped, because dot row 0 is the top and larger values must sit higher.
      const int64_t py = static_cast<int64_t>(canvas.height_dots() - 1) - to_dot(p.y, chart.y, canvas.height_dots());
      // Skipped points do not break the line: each drawn point joins the previous drawn one.
      if (previous)
        canvas.line(previous->first, previous->second, px, py);
      else
        canvas.set(px, py);
      previous = {px, py};
    }
  }

  std::string horizontal;
  for (size_t c = 0; c < chart.columns; ++c) horizontal += "─";
  std::string out = "┌" + horizontal + "┐\n";
  const std::vector<std::string> rows = canvas.lines();
  for (size_t r = 0; r < rows.size(); ++r) {
    out += "│" + rows[r] + "│";
    if (r == 0) out += " " + labels.y_max;
    // With a single row, both y labels follow that row.
    if (r + 1 == rows.size()) out += " " + labels.y_min;
    out += '\n';
  }
  out += "└" + horizontal + "┘\n";
  // x labels under the two ends of the canvas, at least one blank apart.
  const size_t used = labels.x_min.size() + labels.x_max.size();
  // With 60 columns and x labels "1" and "250", the gap is 56 blanks. The leading blank puts x_min
  // under the first canvas column, past the border.
  out += " " + labels.x_min + std::string(chart.columns > used ? chart.columns - used : 1, ' ') + labels.x_max;
  return out;
}

}  // namespace kv::report
