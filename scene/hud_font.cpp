/*
 * Renders the HUD's characters once into a single-row greyscale atlas and records where each cell
 * starts and how wide it is. A first pass over the codes measures the widths, since the canvas
 * cannot be sized before their sum is known. A second pass paints each glyph into the cell the
 * first one assigned.
 */
#include "scene/hud_font.h"

#include <bit>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kCharacterHeight = 12;  // pixels
constexpr int kCellPadding = 2;       // pixels added to the line height

QFont BoldSansSerif() {
  // The static initialiser runs once, so the font file is registered a single time per process
  // however often a font is made.
  static const QString family = [] {
    const QString tahoma = "/usr/share/wine/fonts/tahomabd.ttf";
    if (QFile::exists(tahoma)) {
      const QStringList families =
          QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(tahoma));
      // A file that exists but cannot be loaded yields no families and falls through to the
      // fallback.
      if (!families.isEmpty()) return families.first();
    }
    return QString("DejaVu Sans");
  }();
  QFont font(family);
  font.setPixelSize(kCharacterHeight);
  font.setBold(true);
  // Subpixel smoothing would tint the glyph edges, and the grey conversion would then no longer
  // give plain coverage.
  font.setStyleStrategy(QFont::NoSubpixelAntialias);
  // Stems on whole pixels, as in a bitmap font.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

}  // namespace

HudFont MakeHudFont() {
  const QFont font = BoldSansSerif();
  const QFontMetrics fm(font);
  HudFont hud;
  hud.metrics.cellHeight = fm.ascent() + fm.descent() + kCellPadding;
  int x = 0;
  for (int code = kFirstGlyph; code <= kLastGlyph; ++code) {
    const auto index = static_cast<std::size_t>(code - kFirstGlyph);
    hud.atlasX[index] = x;
    hud.metrics.widths[index] = fm.horizontalAdvance(QChar(code));
    x += hud.metrics.widths[index];
  }

  // Rounds up to a power of two: 17 becomes 32, and 32 stays 32. The extra area stays black.
  const auto side = [](int n) { return static_cast<int>(std::bit_ceil(static_cast<unsigned>(n))); };
  QImage canvas(side(x), side(hud.metrics.cellHeight), QImage::Format_RGB32);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // Half the padding goes above the ascent, so the text sits one pixel below the cell's top.
  const int baseline = kCellPadding / 2 + fm.ascent();
  // Starts after the space, which has a width and a cell but nothing to paint.
  for (int code = kFirstGlyph + 1; code <= kLastGlyph; ++code) {
    const auto index = static_cast<std::size_t>(code - kFirstGlyph);
    // Overhangs are cut at the cell, as the cell is all that is drawn.
    painter.setClipRect(hud.atlasX[index], 0, hud.metrics.widths[index], hud.metrics.cellHeight);
    painter.drawText(hud.atlasX[index], baseline, QString(QChar(code)));
  }
  painter.end();
  hud.atlas = canvas.convertToFormat(QImage::Format_Grayscale8);
  return hud;
}
