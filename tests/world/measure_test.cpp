/*
 * Compares MeasureText's whole output for fixed point pairs, so changed wording, rounding or signs
 * fail.
 */
#include "world/measure.h"

#include <gtest/gtest.h>

namespace {

// On a ramp rising 120 units over 500 across: hand-computed distances.
TEST(Measure, AcrossStraightAndHeightInUnitsAndBlocks) {
  // At 128 units a block, 500 / 128 rounds to 3.91; sqrt(500² + 120²) is 514.2.
  EXPECT_EQ(MeasureText({0, 0, 100}, {300, 400, 220}),
            "A to B: 500 across (3.91 blocks) \u00B7 514 straight (4.02 blocks) \u00B7 height +120 "
            "(+0.94 blocks)");
  // Swapping the ends flips only the height's sign.
  EXPECT_EQ(MeasureText({300, 400, 220}, {0, 0, 100}),
            "A to B: 500 across (3.91 blocks) \u00B7 514 straight (4.02 blocks) \u00B7 height -120 "
            "(-0.94 blocks)");
  // Coincident points keep the plus sign on zero height.
  EXPECT_EQ(MeasureText({5, 5, 7}, {5, 5, 7}),
            "A to B: 0 across (0.00 blocks) \u00B7 0 straight (0.00 blocks) \u00B7 height +0 "
            "(+0.00 blocks)");
}

}  // namespace
