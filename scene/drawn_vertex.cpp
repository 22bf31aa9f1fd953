/*
 * Converts a mesh vertex to its compact buffer form by scaling normals and colours to 16-bit
 * integers.
 */
#include "scene/drawn_vertex.h"

#include <algorithm>
#include <cmath>

DrawnVertex Pack(const TMeshVertex& v) {
  const auto unit = [](float c) {
    // Clamping first keeps the rounded value within 16 bits: 1.5 gives 65535 and 0.5 gives 32768.
    return static_cast<std::uint16_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 65535));
  };
  const auto signedUnit = [](float n) {
    return static_cast<std::int16_t>(std::lround(std::clamp(n, -1.0f, 1.0f) * 32767));
  };
  return {v.x,       v.y,       v.z,      signedUnit(v.nx), signedUnit(v.ny), signedUnit(v.nz),
          unit(v.r), unit(v.g), unit(v.b)};
}
