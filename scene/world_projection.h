#pragma once
// The world view's frame: the region view's frustum shape, with near and far planes chosen for
// what the frame shows. A 24-bit depth buffer cannot hold both a near plane a few units out and
// fine steps half a million units away, so a frame is drawn in depth ranges, farthest first,
// the depth buffer cleared between them: each range spans at most kDepthRangeRatio, which keeps
// its depth steps within 1e-4 of the distance. Two ranges reach from one unit out to beyond any
// world.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "scene/projection.h"
#include "scene/scene.h"

// The nearest the near plane comes to the camera, in units: a camera in the ground sees nothing
// nearer worth drawing.
inline constexpr double kWorldNearestPlane = 1;
// The far plane of the frame that culls and picks: beyond any world.
inline constexpr double kWorldFarthestPlane = 1 << 30;
// A range's far plane over its near plane: a 24-bit buffer then steps at most 1500 / 2^24 (9e-5)
// of the distance at the far plane, and less nearer.
inline constexpr double kDepthRangeRatio = 1500;

// CameraFrustum's shape (66.97 degrees up the view) with near and far planes at the distances
// given.
Frustum WorldFrustum(const Camera& camera, int width, int height, double nearPlane,
                     double farPlane);

// ComputeFrameTransforms with WorldFrustum's projection from kWorldNearestPlane to
// kWorldFarthestPlane: the frame the view culls with and the pointer picks with.
FrameTransforms ComputeWorldFrameTransforms(const Camera& camera, int width, int height);

// The factors heights may be drawn at in the world view.
inline constexpr std::array<int, 5> kExaggerations = {1, 2, 4, 8, 16};

// The frame with heights drawn x `heightScale`: the camera stands where it is, among the heights
// as drawn, while scene points, boxes and lines of sight through the frame keep their true
// heights (the frame's camera position too). Casts, culls and depths then work on the true scene
// and meet what is drawn.
FrameTransforms ExaggeratedFrame(FrameTransforms frame, double heightScale);

// Depths along the line of sight (the eye's -z), in units.
struct DepthSpan {
  double nearest = 0;
  double farthest = 0;
};

// The depths of the part of the box from `low` to `high` that lies inside the frame's view
// (between its sides; its near and far planes do not matter), none when no part does.
std::optional<DepthSpan> BoxDepths(const FrameTransforms& frame, const glm::dvec3& low,
                                   const glm::dvec3& high);

// Something a frame draws: its depths, and what drawing it costs.
struct DepthItem {
  DepthSpan span;
  long long quads = 0;
};
struct DepthRange {
  double nearPlane = 0;
  double farPlane = 0;
};

// The ranges to draw `items` in, farthest first: one when they fit in kDepthRangeRatio, else
// two, split where the fewest quads straddle the split (those are drawn in both). The near plane
// stays at or before every item's nearest, down to kWorldNearestPlane, and the far plane at or
// beyond every item's farthest; were they more than kDepthRangeRatio squared apart, the near
// plane moves out.
std::vector<DepthRange> DepthRanges(std::span<const DepthItem> items);

// The frustum's projection with the range's planes.
glm::dmat4 RangeProjection(const Frustum& frustum, const DepthRange& range);
