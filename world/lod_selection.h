#pragma once
// Which level of detail each chunk is drawn at: the coarsest whose geometric error, seen from
// the camera, stays within a tolerance in pixels. An error e at distance d shows about
// e * scale / d pixels tall, where scale is the view's pixels per unit at distance 1.

#include <array>
#include <span>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "world/chunk_mesh.h"

// Pixels per unit at distance 1 of a view `viewportHeight` pixels high whose near plane, at
// `nearPlane`, reaches `halfExtent` up and down from the centre.
double PixelsPerUnitAtOne(int viewportHeight, double halfExtent, double nearPlane);

// The distance from a point to the nearest point of a box (0 inside it).
double DistanceToBox(const glm::dvec3& point, const glm::dvec3& low, const glm::dvec3& high);

// The coarsest level whose error (errors[level], finest first) shows at most tolerancePixels
// `distance` units away; level 0 when none does. An error of 0 always passes.
int SelectLevel(std::span<const float> errors, double distance, double pixelsPerUnitAtOne,
                double tolerancePixels);

// Whether the box lies wholly outside the view whose clip transform (projection times
// model-view) is `clip`: on the outer side of one of the six planes of its frustum. A box this
// cannot rule out counts as seen.
bool BoxOutsideView(const glm::dmat4& clip, const glm::dvec3& low, const glm::dvec3& high);

// Something a frame draws at one of its levels of detail (a chunk, or a square drawn whole): how
// far it is, and for each level, finest first, its quads' side in units and how many it draws.
struct LodChoice {
  static constexpr int kMostLevels = 5;
  double distance = 0;
  int level = 0;
  int levels = 1;
  std::array<double, kMostLevels> quadSide{};
  std::array<long long, kMostLevels> quads{};
};

// Coarsens the choices one level at a time, each time the one whose quads show smallest on
// screen (the greatest distance over quad side), until the chosen levels' quads add up to at
// most `budget` or each is at its coarsest. Keeps a frame's cost near the region view's,
// however close to the ground the camera flies.
void FitQuadBudget(std::span<LodChoice> choices, long long budget);
