#include "scene/drawn_vertex.h"

#include <algorithm>
#include <cmath>

DrawnVertex Pack(const TMeshVertex& v) {
  const auto unit = [](float c) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 65535));
  };
  const auto signedUnit = [](float n) {
    return static_cast<std::int16_t>(std::lround(std::clamp(n, -1.0f, 1.0f) * 32767));
  };
  return {v.x, v.y,       v.z,       signedUnit(v.nx), signedUnit(v.ny), signedUnit(v.nz),
          0,   unit(v.r), unit(v.g), unit(v.b),        unit(v.a)};
}

std::vector<std::uint32_t> QuadTriangleIndices(int quads) {
  std::vector<std::uint32_t> indices;
  indices.reserve(6 * static_cast<std::size_t>(quads));
  for (std::uint32_t q = 0; q < static_cast<std::uint32_t>(quads); ++q) {
    const std::uint32_t a = 4 * q;
    for (const std::uint32_t corner : {a, a + 1, a + 2, a, a + 2, a + 3})
      indices.push_back(corner);
  }
  return indices;
}
