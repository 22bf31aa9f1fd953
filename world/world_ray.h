#pragma once
// What a line of sight in the world view meets: the nearest point of the coarse ground drawn
// over all regions shown, and the full-resolution block nearest to it. The block's values come
// from the region's full grid (GridCache), not from the coarse mesh.

#include <cstddef>
#include <optional>
#include <span>

#include <glm/vec3.hpp>

#include "world/world_frame.h"

struct WorldHit {
  std::size_t shown = 0;  // index of the region met in the span given
  double t = 0;           // along the segment: 0 at its start, 1 at its end
  glm::dvec3 point{0.0};  // world frame
  // Grid index i * 256 + j of the block whose corner lies nearest to the point in x and y.
  int block = 0;
};

// The hit nearest to `from` on the segment from `from` to `to` (world frame); at the same
// distance, the region given first. Nothing when the segment meets no region's ground.
std::optional<WorldHit> CastOverWorld(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                      const glm::dvec3& from, const glm::dvec3& to);

// Where the segment crosses height 0 inside the frame's box, nearest to `from`: the plane on
// which the world view lays broken squares and the places with no file.
std::optional<glm::dvec3> CastOverFloor(const WorldFrame& frame, const glm::dvec3& from,
                                        const glm::dvec3& to);
