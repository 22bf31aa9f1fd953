/*
 * Checks where LayoutHudText places glyphs for a small made-up font with the anchor at (6, 8);
 * each table row pairs a text with its expected glyphs and runs as a test of its own.
 */
#include "scene/hud_layout.h"

#include <gtest/gtest.h>

namespace {

HudFontMetrics Font() {
  HudFontMetrics font;
  font.widths.fill(7);
  font.widths[' ' - kFirstGlyph] = 3;
  font.widths['1' - kFirstGlyph] = 4;
  font.cellHeight = 16;
  return font;
}

struct Expected {
  char code;
  int x, y;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct LayoutCase {
  const char* name;
  std::string text;
  std::vector<Expected> glyphs;
};

class HudLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(HudLayout, PlacesGlyphsFromTheAnchor) {
  const LayoutCase& c = GetParam();
  const std::vector<GlyphPlacement> glyphs = LayoutHudText(c.text, Font(), 6, 8);
  // Stops on a mismatch, as the loop indexes both lists.
  ASSERT_EQ(glyphs.size(), c.glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(glyphs[i].code, c.glyphs[i].code) << i;
    EXPECT_EQ(glyphs[i].x, c.glyphs[i].x) << i;
    EXPECT_EQ(glyphs[i].y, c.glyphs[i].y) << i;
  }
}

// The pen moves on by width + 1: in "102" 6 + 4 + 1 = 11, then 11 + 7 + 1 = 19. Lines are 16 + 1 =
// 17 apart: 8, 25, 42. The literal is split after \x7f because the hex escape would otherwise take
// in the 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, HudLayout,
    testing::Values(
        LayoutCase{"Empty", "", {}},
        LayoutCase{"PenAdvancesByWidthPlusOne", "102", {{'1', 6, 8}, {'0', 11, 8}, {'2', 19, 8}}},
        LayoutCase{"SpaceTakesRoomOnly", " 0", {{'0', 10, 8}}},
        LayoutCase{"CarriageReturnStartsTheNextLine",
                   "x=1\r\ny=2\r\nz",
                   {{'x', 6, 8},
                    {'=', 14, 8},
                    {'1', 22, 8},
                    {'y', 6, 25},
                    {'=', 14, 25},
                    {'2', 22, 25},
                    {'z', 6, 42}}},
        LayoutCase{"LineFeedAloneTakesNoRoom", "0\n0", {{'0', 6, 8}, {'0', 14, 8}}},
        LayoutCase{"TildeAndControlCodesTakeNoRoom",
                   "0~\t\x7f"
                   "0",
                   {{'0', 6, 8}, {'0', 14, 8}}},
        LayoutCase{"LastGlyphIsDrawn", "}", {{'}', 6, 8}}},
        // Two-byte and three-byte UTF-8 characters (Cyrillic Zhe, the euro sign).
        LayoutCase{"NonAsciiTakesNoRoom",
                   "0\xd0\x96\xe2\x82\xac"
                   "0",
                   {{'0', 6, 8}, {'0', 14, 8}}}),
    [](const testing::TestParamInfo<LayoutCase>& row) { return row.param.name; });

}  // namespace
