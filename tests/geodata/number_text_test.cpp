#include "geodata/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct NumberCase {
  float value;
  const char* text;
};

class GeneralNumberTextTest : public testing::TestWithParam<NumberCase> {};

TEST_P(GeneralNumberTextTest, WithFullStop) {
  EXPECT_EQ(GeneralNumberText(GetParam().value, '.'), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, GeneralNumberTextTest,
    testing::Values(
        // The reference table.
        NumberCase{2000.0f, "2000"}, NumberCase{-114688.0f, "-114688"},
        NumberCase{16384.099609375f, "16384.099609375"}, NumberCase{0.0009765625f, "0.0009765625"},
        NumberCase{0.00006103515625f, "6.103515625E-5"}, NumberCase{0.1f, "0.100000001490116"},
        // Zero, signed zero, and the region corners.
        NumberCase{0.0f, "0"}, NumberCase{-0.0f, "0"}, NumberCase{-655360.0f, "-655360"},
        NumberCase{7766016.0f, "7766016"},
        // A tie at the 15th digit rounds away from zero, on both signs.
        NumberCase{32769.0f / 65536.0f, "0.500015258789063"},
        NumberCase{-32769.0f / 65536.0f, "-0.500015258789063"},
        // Above a tie rounds up, carrying through nines and dropping the zeros it leaves.
        NumberCase{0.3f, "0.300000011920929"},
        NumberCase{1.00019967555999755859375f, "1.00019967556"},
        // Edges of fixed notation (|v| = 0.d1d2... x 10^E): E from -3 (0.0009765625 above) to 15
        // is fixed, E = -4 and E = 16 are scientific.
        NumberCase{0.001f, "0.00100000004749745"}, NumberCase{0.0001f, "9.99999974737875E-5"},
        NumberCase{1.0e14f, "100000000376832"}, NumberCase{1.0e15f, "999999986991104"},
        NumberCase{1125899906842624.0f, "1.12589990684262E15"},
        NumberCase{1.0e16f, "1.00000002725642E16"}, NumberCase{-3.0e20f, "-3.00000006012263E20"},
        NumberCase{0.5f, "0.5"}, NumberCase{1.0e-30f, "1.00000000317108E-30"},
        NumberCase{std::numeric_limits<float>::denorm_min(), "1.40129846432482E-45"},
        NumberCase{std::numeric_limits<float>::max(), "3.40282346638529E38"},
        // Whole numbers with trailing zeros keep them in the integer part.
        NumberCase{1024.5f, "1024.5"}, NumberCase{-300.0f, "-300"}));

TEST(GeneralNumberText, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(GeneralNumberText(16384.099609375f, ','), "16384,099609375");
  EXPECT_EQ(GeneralNumberText(0.00006103515625f, ','), "6,103515625E-5");
  EXPECT_EQ(GeneralNumberText(-0.5f, ','), "-0,5");
}

TEST(GeneralNumberText, NonFiniteValues) {
  EXPECT_EQ(GeneralNumberText(std::numeric_limits<float>::infinity(), '.'), "INF");
  EXPECT_EQ(GeneralNumberText(-std::numeric_limits<float>::infinity(), '.'), "-INF");
  EXPECT_EQ(GeneralNumberText(std::nanf(""), '.'), "NAN");
}

}  // namespace
