#include "world/lod_selection.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

double PixelsPerUnitAtOne(int viewportHeight, double halfExtent, double nearPlane) {
  return viewportHeight / (2 * halfExtent / nearPlane);
}

double DistanceToBox(const glm::dvec3& point, const glm::dvec3& low, const glm::dvec3& high) {
  return glm::length(point - glm::clamp(point, low, high));
}

int SelectLevel(std::span<const float> errors, double distance, double pixelsPerUnitAtOne,
                double tolerancePixels) {
  for (int level = static_cast<int>(errors.size()) - 1; level > 0; --level) {
    const double error = errors[static_cast<std::size_t>(level)];
    // Compared as error * scale <= tolerance * distance: no division at distance 0.
    if (error * pixelsPerUnitAtOne <= tolerancePixels * distance) return level;
  }
  return 0;
}
