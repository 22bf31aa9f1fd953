// The sphere painted facet by facet with no depth test: along every ray from the eye, the facet
// painted last among those the ray crosses must be the nearest one it crosses.

#include "scene/sphere_facets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include <glm/geometric.hpp>

namespace {

// How far along the unit `ray` from `origin` it crosses the triangle (a, b, c), if it does.
std::optional<float> Crossing(const glm::vec3& origin, const glm::vec3& ray, const glm::vec3& a,
                              const glm::vec3& b, const glm::vec3& c) {
  const glm::vec3 ab = b - a, ac = c - a;
  const glm::vec3 p = glm::cross(ray, ac);
  const float det = glm::dot(ab, p);
  if (std::abs(det) < 1e-9f) return std::nullopt;
  const glm::vec3 t = origin - a;
  const float u = glm::dot(t, p) / det;
  const glm::vec3 q = glm::cross(t, ab);
  const float v = glm::dot(ray, q) / det;
  if (u < 0 || v < 0 || u + v > 1) return std::nullopt;
  return glm::dot(ac, q) / det;
}

std::optional<float> Crossing(const glm::vec3& origin, const glm::vec3& ray, const SphereFacet& f) {
  const auto& c = f.corners;
  if (const auto first = Crossing(origin, ray, c[0], c[1], c[2])) return first;
  return Crossing(origin, ray, c[0], c[2], c[3]);
}

struct Eye {
  const char* name;
  glm::vec3 position;
  friend void PrintTo(const Eye& eye, std::ostream* out) { *out << eye.name; }
};

class SpherePaintOrder : public testing::TestWithParam<Eye> {};

TEST_P(SpherePaintOrder, NearestFacetOnEveryRayIsPaintedLast) {
  const Sphere sphere("GLSphere1");
  const glm::vec3 eye = GetParam().position;
  const std::vector<SphereFacet> facets = SphereFacetsInPaintOrder(sphere, eye);
  ASSERT_EQ(facets.size(), 256u);

  int rays = 0;
  // Rays aimed at points spread over the sphere, off the rings and slices of its facets.
  for (float polar = 0.05f; polar < 3.1f; polar += 0.13f) {
    for (float around = 0.02f; around < 6.28f; around += 0.17f) {
      const glm::vec3 aim = 19.0f * glm::vec3(std::sin(polar) * std::cos(around),
                                              std::sin(polar) * std::sin(around), std::cos(polar));
      const glm::vec3 ray = glm::normalize(aim - eye);
      float nearest = std::numeric_limits<float>::max();
      std::optional<float> paintedLast;
      for (const SphereFacet& facet : facets) {
        if (const auto distance = Crossing(eye, ray, facet)) {
          nearest = std::min(nearest, *distance);
          paintedLast = distance;
        }
      }
      if (!paintedLast) continue;
      ++rays;
      EXPECT_NEAR(*paintedLast, nearest, 1e-3f) << "ray towards " << polar << ", " << around;
    }
  }
  EXPECT_GT(rays, 500);
}

INSTANTIATE_TEST_SUITE_P(
    Eyes, SpherePaintOrder,
    testing::Values(Eye{"StraightAbove", {0.3f, -2.5f, 100}},
                    Eye{"StraightBelow", {0.3f, -2.5f, -100}}, Eye{"ObliquelyAbove", {60, 20, 45}},
                    Eye{"NearlyLevel", {10, -100, 2}}, Eye{"ObliquelyBelow", {-40, 50, -70}},
                    Eye{"CloseAbove", {5, 3, 24}}),
    [](const testing::TestParamInfo<Eye>& row) { return std::string(row.param.name); });

}  // namespace
