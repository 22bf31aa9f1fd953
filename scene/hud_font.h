#pragma once
// The HUD text's bitmap font: glyphs for codes 32..125 from a bold 12-pixel sans-serif, drawn
// white on black once; the intensity is the glyph's coverage.

#include <array>

#include <QImage>

#include "scene/hud_layout.h"

struct HudFont {
  HudFontMetrics metrics;
  std::array<int, kGlyphCount> atlasX{};  // left edge of each glyph's cell in the atlas
  QImage atlas;  // Format_Grayscale8, cells side by side in one row, power-of-two size
};

// Tahoma Bold where fonts-wine provides it, DejaVu Sans Bold otherwise. Needs a QGuiApplication.
HudFont MakeHudFont();
