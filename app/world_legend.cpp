/*
 * Builds the legend as an HTML table, one row per colour. LegendText joins rows made by Swatch,
 * which brightens each colour for the light before writing it as a style; the TColour overload
 * just unpacks its channels. The level rows come from kLevelTints, so they follow the tints
 * defined there.
 */
#include "app/world_legend.h"

#include <algorithm>
#include <iterator>

#include <QColor>

#include "geodata/mesh_builder.h"
#include "scene/world_lod.h"

namespace {

// Ambient 0.2 and the full diffuse of a light straight above.
constexpr float kLitFromAbove = 1.2f;

// `what` is inserted as rich text without escaping, so it must hold no markup characters such as <
// or &.
QString Swatch(float r, float g, float b, const QString& what) {
  // Scales a 0 to 1 channel to 0 to 255, dropping the fraction: 0.5 gives 153, while 1.0 gives 306
  // and is cut to 255, as QColor accepts nothing higher.
  const auto lit = [](float c) { return std::min(255, static_cast<int>(c * kLitFromAbove * 255)); };
  return QString("<tr><td style=\"color:%1\">&#9632;&#9632;</td><td>%2</td></tr>")
      .arg(QColor(lit(r), lit(g), lit(b)).name(), what);
}

QString Swatch(const TColour& colour, const QString& what) {
  return Swatch(colour.r, colour.g, colour.b, what);
}

}  // namespace

QString LegendText(bool levels) {
  QString text = "<table>" + Swatch(kLandGreen, "flat") + Swatch(kWaterColour, "flat under water") +
                 Swatch(kBrown, "complex") + Swatch(kYellow, "multilayer") +
                 Swatch(kWaterColour, "water");
  if (levels) {
    const char* names[] = {"level 0: every block",
                           "level 1: every 2nd",
                           "level 2: every 4th",
                           "coarse",
                           "merged: 2, 8, 32 \u2026 squares a side",
                           "merged: 4, 16, 64 \u2026"};
    // Names and tints are paired by index, so a level added to only one of the arrays stops the
    // build here.
    static_assert(std::size(names) == std::size(kLevelTints));
    for (int level = 0; level < static_cast<int>(std::size(names)); ++level) {
      const float* tint = kLevelTints[level];
      text += Swatch(tint[0], tint[1], tint[2], names[level]);
    }
  }
  return text + "</table>";
}
