// How the LEVEL and COPIES texts become numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "trace/Trace.h"

namespace {

// The 32-bit bounds that out-of-range texts clamp to.
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

// as32 and as16 are what SettingAsInt32 and SettingAsInt16 must return for text.
struct NumberCase {
    const char* text;
    std::int32_t as32;
    std::int16_t as16;
};

class SettingNumbers : public ::testing::TestWithParam<NumberCase> {};

// Each width clamps to its own range rather than cutting the 32-bit result. For "40000", a 16-bit
// cut of 40000 would give -25536, whereas the expected clamp gives 32767.
TEST_P(SettingNumbers, ParsedRoundedAndClamped) {
    EXPECT_EQ(Trace::SettingAsInt32(GetParam().text), GetParam().as32) << '"' << GetParam().text << '"';
    EXPECT_EQ(Trace::SettingAsInt16(GetParam().text), GetParam().as16) << '"' << GetParam().text << '"';
}

// "12.7.3" reads 12.7, stops at the second dot and rounds to 13. "32767.5" rounds half to even,
// giving 32768, so the 16-bit result clamps to 32767. "1e-400" is too small to hold and reads as
// 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingNumbers,
    ::testing::Values(
        NumberCase{"6", 6, 6}, NumberCase{"-1", -1, -1}, NumberCase{"+4", 4, 4}, NumberCase{"007", 7, 7},
        // Blanks are skipped wherever they stand.
        NumberCase{" 1 2 ", 12, 12}, NumberCase{"\t3\t", 3, 3}, NumberCase{"- 3", -3, -3},
        NumberCase{"1 . 5", 2, 2},
        // Reading stops at the first character that cannot continue the number.
        NumberCase{"7abc", 7, 7}, NumberCase{"3-4", 3, 3}, NumberCase{"12.7.3", 13, 13}, NumberCase{"5;x", 5, 5},
        NumberCase{"2e", 2, 2}, NumberCase{"2e+", 2, 2}, NumberCase{"1,5", 1, 1},
        // No number at all.
        NumberCase{"", 0, 0}, NumberCase{"abc", 0, 0}, NumberCase{"-", 0, 0}, NumberCase{".", 0, 0},
        NumberCase{"x6", 0, 0},
        // Halves go to the even neighbour.
        NumberCase{"0.5", 0, 0}, NumberCase{"1.5", 2, 2}, NumberCase{"2.5", 2, 2}, NumberCase{"3.5", 4, 4},
        NumberCase{"-2.5", -2, -2}, NumberCase{"-3.5", -4, -4}, NumberCase{"2.5000001", 3, 3},
        NumberCase{".5", 0, 0}, NumberCase{"5.", 5, 5}, NumberCase{"2.49", 2, 2}, NumberCase{"-0.6", -1, -1},
        // Exponents.
        NumberCase{"1e2", 100, 100}, NumberCase{"1E+2", 100, 100}, NumberCase{"25e-1", 2, 2},
        NumberCase{"1 e 3", 1000, 1000},
        // Outside the type's range: clamped.
        NumberCase{"40000", 40000, 32767}, NumberCase{"-40000", -40000, -32768}, NumberCase{"32767.5", 32768, 32767},
        NumberCase{"2147483647", kMax32, 32767}, NumberCase{"2147483648", kMax32, 32767},
        NumberCase{"-2147483649", kMin32, -32768}, NumberCase{"99999999999999999999", kMax32, 32767},
        NumberCase{"1e400", kMax32, 32767}, NumberCase{"-1e400", kMin32, -32768}, NumberCase{"1e-400", 0, 0}));

}  // namespace
