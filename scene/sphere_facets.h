#pragma once
// The marker sphere's facets and the order they are painted in. Nothing tests depth, so what
// is painted last shows: the facets turned away from the eye go first, those turned to it last.
// On a convex body the facets turned to the eye never overlap on screen and together cover
// every facet turned away, so the near side shows from any side, above or below.

#include <array>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/scene.h"

// One facet between two neighbouring rings and slices, corners in quad order, each with its
// outward unit normal. At a pole two corners coincide.
struct SphereFacet {
  std::array<glm::vec3, 4> corners;
  std::array<glm::vec3, 4> normals;
};

// The sphere's facets in its own frame: stacks from pole to pole along z, slices around z.
// `eye` is the camera's position in the same frame.
std::vector<SphereFacet> SphereFacetsInPaintOrder(const Sphere& sphere, const glm::vec3& eye);
