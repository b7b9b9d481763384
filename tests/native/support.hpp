#pragma once
// Helpers shared by the native suites: lines of a rendered text, float checks
// that tell NaN (and, where asked, the sign of zero) apart, and instants and bars
// with times given as calendar fields or as text.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bar.hpp"
#include "core/datetime.hpp"

namespace kv::test {

// The text split at each line feed; a final line feed leaves an empty last line.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find('\n', start);
    lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos) return lines;
    start = lf + 1;
  }
}

// Equal as values, NaN matching NaN.
inline void expect_same(double got, double want) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else {
    EXPECT_EQ(got, want);
  }
}

// Equal as values, with the sign of zero and NaN told apart.
inline void expect_same_signed(double got, double want) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else {
    EXPECT_EQ(got, want);
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << got;
  }
}

// The instant of calendar fields; a field out of range throws.
inline UtcDateTime instant_of(const CivilFields& f) {
  const std::chrono::year_month_day date{std::chrono::year{f.year}, std::chrono::month{f.month},
                                         std::chrono::day{f.day}};
  if (!date.ok() || f.hour > 23 || f.minute > 59 || f.second > 59 || f.nanosecond > 999'999'999)
    throw std::runtime_error("invalid instant in test");
  const int64_t day = UtcDateTime::days_from_civil(f.year, f.month, f.day);
  return UtcDateTime{day * UtcDateTime::kSecsPerDay + f.hour * 3600 + f.minute * 60 + f.second, f.nanosecond};
}

// "YYYY-MM-DDTHH:MM:SS" with an optional fraction of up to nine digits.
inline UtcDateTime instant_of(const std::string& text) {
  CivilFields f{};
  char frac[16] = {0};
  const int got = std::sscanf(text.c_str(), "%d-%u-%uT%u:%u:%u.%9[0-9]", &f.year, &f.month, &f.day, &f.hour,
                              &f.minute, &f.second, frac);
  if (got < 6) throw std::runtime_error("bad instant in test: " + text);
  std::string digits(frac);
  digits.resize(9, '0');
  f.nanosecond = static_cast<uint32_t>(std::stoul(digits));
  return instant_of(f);
}

// A bar opening and closing at the times given as text ("" is an absent time).
inline OhlcvBar bar(const std::string& open_time, const std::string& close_time, double open = 1.0, double high = 2.0,
                    double low = 0.5, double close = 1.5, double volume = 10.0) {
  OhlcvBar b;
  if (!open_time.empty()) b.open_time = instant_of(open_time);
  if (!close_time.empty()) b.close_time = instant_of(close_time);
  b.open = open, b.high = high, b.low = low, b.close = close, b.volume = volume;
  return b;
}

}  // namespace kv::test
