/*
 * Turns the offset from a to b into one line of text, giving each length first in rounded units
 * and then divided by the block size.
 */
#include "world/measure.h"

#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "geodata/geodata_state.h"

std::string MeasureText(const glm::dvec3& a, const glm::dvec3& b) {
  const glm::dvec3 d = b - a;
  const double across = std::hypot(d.x, d.y), straight = glm::length(d);
  char text[192];
  // The height is signed as b over a: swapping the points flips its sign and leaves both distances
  // alone.
  std::snprintf(text, sizeof text,
                "A to B: %lld across (%.2f blocks) \u00B7 %lld straight (%.2f blocks) \u00B7 "
                "height %+lld (%+.2f blocks)",
                std::llround(across), across / kBlockSize, std::llround(straight),
                straight / kBlockSize, std::llround(d.z), d.z / kBlockSize);
  return text;
}
