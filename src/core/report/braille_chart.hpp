#pragma once
// A line chart on a Braille-dot canvas: every character cell holds 2 x 4
// dots, so a chart of 60 x 15 characters has 120 x 60 dots.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::report {

class BrailleCanvas {
 public:
  BrailleCanvas(size_t columns, size_t rows);

  size_t width_dots() const { return columns_ * 2; }
  size_t height_dots() const { return rows_ * 4; }

  // Dot (0, 0) is the top left; dots outside the canvas are ignored.
  void set(int64_t x, int64_t y);
  void line(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

  // One text per character row; cells without a dot are blanks.
  std::vector<std::string> lines() const;

 private:
  size_t columns_, rows_;
  std::vector<uint8_t> cells_;  // dot bits per character cell
};

struct ChartPoint {
  float x, y;
};

struct AxisRange {
  double min = 0.0, max = 0.0;
};

struct ChartLabels {
  std::string x_min, x_max, y_min, y_max;
};

struct LineChart {
  size_t columns = 60, rows = 15;  // in characters
  AxisRange x, y;
};

// Smallest and largest finite y among the finite points whose x lies in
// `x`; 0 to 0 when there is none.
AxisRange y_range(std::span<const ChartPoint> points, AxisRange x);
// The same points' range at the values they were made from (one per point),
// for labels that a float's 24 bits would misstate.
AxisRange y_range(std::span<const ChartPoint> points, AxisRange x, std::span<const double> exact_y);

// The chart in a frame, the y range written beside its top and bottom rows
// and the x range under its left and right ends, lines joined by line
// feeds, without a final one. Points that are not finite or lie outside
// the ranges are left out; consecutive drawn points are joined. A range of
// zero span puts its points in the middle.
std::string render_line_chart(const LineChart& chart, std::span<const ChartPoint> points,
                              const ChartLabels& labels);

}  // namespace kv::report
