/*
 * Builds a sphere about the origin as quads and sorts them by which way they face. Each corner
 * starts as a unit point on the ring and slice grid, which is its normal and, once scaled by the
 * radius, its position. A facing test then splits the finished list.
 */
#include "scene/sphere_facets.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

namespace {

glm::vec3 UnitPoint(int ring, int slice, const Sphere& sphere) {
  constexpr float kPi = std::numbers::pi_v<float>;
  const float polar = kPi * static_cast<float>(ring) / static_cast<float>(sphere.Stacks);
  const float around = 2 * kPi * static_cast<float>(slice) / static_cast<float>(sphere.Slices);
  return {std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around), std::cos(polar)};
}

// The facet is planar; its plane's outward side holds the eye when the facet is turned to it.
bool TurnedTo(const SphereFacet& facet, const glm::vec3& eye) {
  const auto& c = facet.corners;
  // Crossing the diagonals works at the poles too, where one edge has no length but both diagonals
  // do.
  glm::vec3 normal = glm::cross(c[2] - c[0], c[3] - c[1]);
  const glm::vec3 middle = (c[0] + c[1] + c[2] + c[3]) / 4.0f;
  // The sphere is centred on the origin, so `middle` points outward and settles the sign.
  if (glm::dot(normal, middle) < 0) normal = -normal;
  return glm::dot(normal, eye - middle) > 0;
}

}  // namespace

std::vector<SphereFacet> SphereFacetsInPaintOrder(const Sphere& sphere, const glm::vec3& eye) {
  std::vector<SphereFacet> facets;
  facets.reserve(static_cast<std::size_t>(sphere.Stacks * sphere.Slices));
  for (int stack = 0; stack < sphere.Stacks; ++stack) {
    for (int slice = 0; slice < sphere.Slices; ++slice) {
      SphereFacet facet;
      const std::array<std::array<int, 2>, 4> at = {
          {{stack, slice}, {stack + 1, slice}, {stack + 1, slice + 1}, {stack, slice + 1}}};
      for (std::size_t k = 0; k < 4; ++k) {
        facet.normals[k] = UnitPoint(at[k][0], at[k][1], sphere);
        facet.corners[k] = sphere.Radius * facet.normals[k];
      }
      facets.push_back(facet);
    }
  }
  // Facets for which the predicate is true go first; each group keeps its stack and slice order.
  std::stable_partition(facets.begin(), facets.end(),
                        [&eye](const SphereFacet& facet) { return !TurnedTo(facet, eye); });
  return facets;
}
