#pragma once
// Where the glyphs of a HUD text go, in the view's pixels (x right, y down from the top-left).

#include <array>
#include <string_view>
#include <vector>

inline constexpr int kFirstGlyph = 32;  // space
inline constexpr int kLastGlyph = 125;  // '}'
inline constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;

struct HudFontMetrics {
  std::array<int, kGlyphCount> widths{};  // advance width of codes 32..125
  int cellHeight = 0;                     // line height + 2
};

struct GlyphPlacement {
  char code;  // 33..125: spaces take room but paint nothing, so they are not listed
  int x, y;   // top-left of the glyph cell
};

// Each glyph advances the pen by its width + 1; CR starts the next line at anchorX, one cell
// height + 1 lower. LF and every code outside 32..125 paint nothing and take no room. The text
// is UTF-8: every byte of a non-ASCII character is 0x80 or above, so dropping those bytes drops
// whole characters.
std::vector<GlyphPlacement> LayoutHudText(std::string_view text, const HudFontMetrics& font,
                                          int anchorX, int anchorY);
