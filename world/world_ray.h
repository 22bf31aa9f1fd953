#pragma once
// What a line of sight in the world view meets: the nearest point of the ground drawn over all
// regions shown (coarse, or in chunks where the view draws them so), and the full-resolution
// block nearest to it. The block's values come from the region's full grid (GridCache), not from
// the mesh.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <glm/vec3.hpp>

#include "world/chunk_mesh.h"
#include "world/file_identity.h"
#include "world/grid_cache.h"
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

// A square the world view drew in chunks: the level each chunk was drawn at, or kStandIn where
// its part of the coarse mesh stood (or the chunk was out of view).
inline constexpr int kStandIn = -1;
struct SquareInChunks {
  glm::dvec3 offset{0.0};  // RegionOffset of its region
  std::string path;
  std::optional<FileIdentity> identity{};  // the file drawn (WorldSquare::identity)
  std::array<int, kChunksPerRegion> levels{};
};

// The full grid of a region's file when it is at hand; none (it is not, or is being read) makes
// the coarse mesh stand in for the chunk.
using GridAtHand = std::function<std::shared_ptr<const CachedGrid>(const std::string& path)>;

// CastOverWorld over the ground as drawn: a region whose square is in `inChunks` is met chunk by
// chunk, each as the chunk mesh of the level drawn (ground and skirts), rebuilt from the region's
// full grid while that is at hand and is the file drawn, or as its part of the coarse mesh.
// Heights drawn x `heightScale` (the segment and the hit keep true heights) weigh as drawn in
// which corner of a full-resolution quad lies nearest.
std::optional<WorldHit> CastOverDrawn(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                      const glm::dvec3& from, const glm::dvec3& to,
                                      std::span<const SquareInChunks> inChunks,
                                      const GridAtHand& gridOf, double heightScale);
