// UTC instants where Python cannot reach them: Unix milliseconds (the
// indicators' time series and the script export) and nanosecond fractions,
// which never come in from a Python datetime.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/datetime.hpp"
#include "support.hpp"

using namespace kv;

namespace {

UtcDateTime instant(int32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second,
                    uint32_t nanosecond) {
  return test::instant_of(CivilFields{year, month, day, hour, minute, second, nanosecond});
}

struct MsCase {
  const char* name;
  UtcDateTime t;
  int64_t ms;
};

class UnixMs : public testing::TestWithParam<MsCase> {};

TEST_P(UnixMs, IsTheFloorOfTheInstant) { EXPECT_EQ(GetParam().t.to_unix_ms(), GetParam().ms); }

INSTANTIATE_TEST_SUITE_P(
    Instants, UnixMs,
    testing::Values(MsCase{"epoch", instant(1970, 1, 1, 0, 0, 0, 0), 0},
                    MsCase{"micros_cut", instant(2024, 1, 2, 3, 4, 5, 123456000), 1704164645123},
                    MsCase{"just_before_epoch", instant(1969, 12, 31, 23, 59, 59, 999500000), -1},
                    MsCase{"whole_second_before_epoch", instant(1969, 12, 31, 23, 59, 59, 0), -1000},
                    MsCase{"year_one", instant(1, 1, 1, 0, 0, 0, 0), -62135596800000},
                    MsCase{"year_9999_end", instant(9999, 12, 31, 23, 59, 59, 999999000), 253402300799999}),
    [](const testing::TestParamInfo<MsCase>& info) { return std::string(info.param.name); });

TEST(InstantText, FractionHasZeroThreeSixOrNineDigits) {
  EXPECT_EQ(instant(2024, 1, 2, 3, 4, 5, 0).text(), "2024-01-02T03:04:05Z");
  EXPECT_EQ(instant(2024, 1, 2, 3, 4, 5, 500000000).text(), "2024-01-02T03:04:05.500Z");
  EXPECT_EQ(instant(2024, 1, 2, 3, 4, 5, 123456000).text(), "2024-01-02T03:04:05.123456Z");
  EXPECT_EQ(instant(2024, 1, 2, 3, 4, 5, 1).text(), "2024-01-02T03:04:05.000000001Z");
  EXPECT_EQ(instant(1969, 12, 31, 23, 59, 59, 999999999).text(), "1969-12-31T23:59:59.999999999Z");
}

}  // namespace

// Floor division and modulo hold at the ends of the 64-bit range (tick counts of
// the earliest and latest datetime64 values), where a - (a / b) * b would overflow.
TEST(FloorDivMod, HoldAtTheEndsOfTheRange) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(kv::floor_div(kMin + 1, 1'000'000'000), -9'223'372'037);
  EXPECT_EQ(kv::floor_mod(kMin + 1, 1'000'000'000), 145'224'193);
  EXPECT_EQ(kv::floor_mod(kMin, 86400), 86400 + kMin % 86400);
  EXPECT_EQ(kv::floor_mod(kMax, 1'000'000), 775'807);
  EXPECT_EQ(kv::floor_mod(-1, 7), 6);
  EXPECT_EQ(kv::floor_mod(-7, 7), 0);
  EXPECT_EQ(kv::floor_mod(13, 7), 6);
}
