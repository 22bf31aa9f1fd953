/*
 * Walks the text with a pen position, emitting a cell for each visible character.
 */
#include "scene/hud_layout.h"

std::vector<GlyphPlacement> LayoutHudText(std::string_view text, const HudFontMetrics& font,
                                          int anchorX, int anchorY) {
  std::vector<GlyphPlacement> glyphs;
  int x = anchorX;
  int y = anchorY;
  for (const char c : text) {
    const int code = static_cast<unsigned char>(c);
    if (code == '\r') {
      x = anchorX;
      y += font.cellHeight + 1;
    } else if (code >= kFirstGlyph && code <= kLastGlyph) {
      if (code != ' ') glyphs.push_back({c, x, y});
      // A glyph 7 wide at x = 6 puts the next one at 14; spaces advance the pen too.
      x += font.widths[static_cast<std::size_t>(code - kFirstGlyph)] + 1;
    }
  }
  return glyphs;
}
