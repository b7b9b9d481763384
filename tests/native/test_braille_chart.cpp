/*
 * Checks the braille text canvas and the line chart drawn on it. Each cell is two dots wide and
 * four tall, so a 2 by 2 canvas is 4 by 8 dots, and small_chart gives a chart of 4 columns and 2
 * rows. render_line_chart frames the canvas, writes the y labels beside the top and bottom rows
 * and the x labels beneath. y_range picks the vertical span from the finite points inside the x
 * range. Labels are passed as x min, x max, y min, y max.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/report/braille_chart.hpp"

using namespace kv::report;

namespace {

const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const float kInff = std::numeric_limits<float>::infinity();

LineChart small_chart(AxisRange x, AxisRange y) {
  LineChart c;
  c.columns = 4;
  c.rows = 2;
  c.x = x;
  c.y = y;
  return c;
}

}  // namespace

// Each case sets one of the eight dots of a single cell and expects a glyph of its own.
TEST(BrailleCanvas, EachDotHasItsPatternBit) {
  struct Case {
    int64_t x, y;
    const char* cell;
  };
  const Case cases[] = {{0, 0, "⠁"}, {0, 1, "⠂"}, {0, 2, "⠄"}, {0, 3, "⡀"},
                        {1, 0, "⠈"}, {1, 1, "⠐"}, {1, 2, "⠠"}, {1, 3, "⢀"}};
  for (const Case& c : cases) {
    BrailleCanvas canvas(1, 1);
    canvas.set(c.x, c.y);
    EXPECT_EQ(canvas.lines(), std::vector<std::string>{c.cell}) << c.x << "," << c.y;
  }
}

// Dots at x -1 or 4, or at y 8, lie past the 4 by 8 dots and are ignored rather than wrapped.
TEST(BrailleCanvas, LinesAndDotsOutsideTheCanvas) {
  BrailleCanvas canvas(2, 2);
  EXPECT_EQ(canvas.width_dots(), 4u);
  EXPECT_EQ(canvas.height_dots(), 8u);
  canvas.line(0, 0, 3, 0);
  canvas.line(0, 4, 0, 7);
  canvas.set(-1, 0);
  canvas.set(4, 0);
  canvas.set(0, 8);
  EXPECT_EQ(canvas.lines(), (std::vector<std::string>{"⠉⠉", "⡇ "}));
  // A diagonal from (3, 0) down to (0, 3) crosses both cells of a one-row canvas.
  BrailleCanvas diagonal(2, 1);
  diagonal.line(3, 0, 0, 3);
  EXPECT_EQ(diagonal.lines(), (std::vector<std::string>{"⡠⠊"}));
}

// The y range of the points inside x 1 to 4 is 0 to 3, so the first point lands bottom-left and
// the last top-right.
TEST(BrailleChart, RisingLineWithFrameAndRangeLabels) {
  const std::vector<ChartPoint> points = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
  const LineChart chart = small_chart({1, 4}, y_range(points, {1, 4}));
  EXPECT_EQ(render_line_chart(chart, points, {"1", "4", "0.00", "3.00"}),
            "┌────┐\n"
            "│  ⡠⠊│ 3.00\n"
            "│⡠⠊  │ 0.00\n"
            "└────┘\n"
            " 1  4");
}

// Points with an infinite or NaN coordinate are skipped for both the range (0 to 2) and the
// drawing, so the output equals the unbroken rising line.
TEST(BrailleChart, NonFinitePointsAreLeftOutAndTheirNeighboursJoined) {
  const std::vector<ChartPoint> points = {{1, 0}, {2, kInff}, {2.5f, kNaNf}, {kNaNf, 1}, {3, 2}};
  const LineChart chart = small_chart({1, 3}, y_range(points, {1, 3}));
  EXPECT_EQ(chart.y.min, 0.0);
  EXPECT_EQ(chart.y.max, 2.0);
  EXPECT_EQ(render_line_chart(chart, points, {"1", "3", "0", "2"}),
            "┌────┐\n"
            "│  ⡠⠊│ 2\n"
            "│⡠⠊  │ 0\n"
            "└────┘\n"
            " 1  3");
}

// A zero y span puts every point on the same middle row instead of dividing by zero.
TEST(BrailleChart, FlatSeriesRunsThroughTheMiddle) {
  const std::vector<ChartPoint> points = {{1, 5}, {2, 5}, {3, 5}};
  const LineChart chart = small_chart({1, 3}, y_range(points, {1, 3}));
  EXPECT_EQ(render_line_chart(chart, points, {"1", "3", "5", "5"}),
            "┌────┐\n"
            "│    │ 5\n"
            "│⠉⠉⠉⠉│ 5\n"
            "└────┘\n"
            " 1  3");
  // A single point: both spans are zero.
  EXPECT_EQ(render_line_chart(small_chart({1, 1}, {5, 5}), std::vector<ChartPoint>{{1, 5}}, {"1", "1", "5", "5"}),
            "┌────┐\n"
            "│    │ 5\n"
            "│ ⠈  │ 5\n"
            "└────┘\n"
            " 1  1");
}

TEST(BrailleChart, PointsOutsideTheRangesAreNotDrawn) {
  // Drawn, the second and third points would pull lines along the bottom and up through the top.
  const std::vector<ChartPoint> points = {{1, 0}, {9, 0}, {1.5f, 10}, {2, 1}};
  EXPECT_EQ(render_line_chart(small_chart({1, 2}, {0, 1}), points, {"1", "2", "0", "1"}),
            "┌────┐\n"
            "│  ⡠⠊│ 1\n"
            "│⡠⠊  │ 0\n"
            "└────┘\n"
            " 1  2");
}

// Empty ranges and no points still give the frame and the labels.
TEST(BrailleChart, EmptyChartKeepsItsFrame) {
  EXPECT_EQ(render_line_chart(small_chart({}, {}), {}, {"0", "0", "0.00", "0.00"}),
            "┌────┐\n"
            "│    │ 0.00\n"
            "│    │ 0.00\n"
            "└────┘\n"
            " 0  0");
}

// Four-character labels under a four-column chart are kept a space apart.
TEST(BrailleChart, LongLabelsStayApart) {
  const std::string text = render_line_chart(small_chart({}, {}), {}, {"1000", "2000", "", ""});
  EXPECT_TRUE(text.ends_with("\n 1000 2000")) << text;
}

// Only finite points with x inside 1 to 10 count: -50 at x 0 and 99 at x 11 are outside, and NaN
// and infinity are skipped, leaving -1 to 3. With no point in range the result is 0 to 0.
TEST(BrailleChart, YRangeOfFinitePointsInsideTheXRange) {
  const std::vector<ChartPoint> points = {{0, -50}, {1, 3}, {2, kNaNf}, {3, -1}, {4, kInff}, {11, 99}};
  const AxisRange r = y_range(points, {1, 10});
  EXPECT_EQ(r.min, -1.0);
  EXPECT_EQ(r.max, 3.0);
  const AxisRange none = y_range(points, {20, 30});
  EXPECT_EQ(none.min, 0.0);
  EXPECT_EQ(none.max, 0.0);
}
