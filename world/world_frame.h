#pragma once
// The world view's scene coordinates. One frame for all regions: x = world x - the world's
// centre x, y = the world's centre y - world y (flipped as in the region view), z = height
// itself, so that neighbouring regions meet at the same z.
//
// Each region's coarse meshes are built in the region's own frame (x = world x - its CenterX,
// y = its CenterY - world y, z = height) and placed in the world frame by RegionOffset: a
// translation by whole multiples of 16384 units. Block corners are whole multiples of 128, so
// every corner of a world up to 2^24 units across (all 256 x 256 regions: 8388608) is exact in
// single precision, in either frame; casts work in double precision.

#include <memory>
#include <span>

#include <glm/vec3.hpp>

#include "world/catalogue.h"
#include "world/coarse_mesh.h"

inline constexpr double kRegionSize = kBlocksPerSide * kBlockSize;  // 32768 world units

struct WorldFrame {
  // World x and y of the scene origin: the centre of the box around the world's squares.
  double centerX = 0;
  double centerY = 0;
  // Half the box's extent along x and y, in world units.
  double halfWidth = 0;
  double halfHeight = 0;
};

// The frame around the given squares; all zero for none.
WorldFrame FrameAround(std::span<const RegionNumbers> squares);

// World x and y of the centre of a region's square, as the reader places a file whose header
// carries these numbers.
double RegionCenterX(RegionNumbers region);
double RegionCenterY(RegionNumbers region);

// The numbers of the region whose square holds the world point: a square holds its lower
// edges, not its upper ones.
RegionNumbers RegionAt(double worldX, double worldY);

// What to add to a point of the region's own frame to place it in the world frame (z is 0).
glm::dvec3 RegionOffset(const WorldFrame& frame, RegionNumbers region);

// A world point in the frame, and back.
glm::dvec3 ToScene(const WorldFrame& frame, double worldX, double worldY, double height);
double WorldX(const WorldFrame& frame, const glm::dvec3& scene);
double WorldY(const WorldFrame& frame, const glm::dvec3& scene);

// A region the world view draws: its square and its coarse meshes.
struct ShownRegion {
  RegionNumbers region;
  std::shared_ptr<const CoarseRegion> coarse;
};

// The box around the frame's squares, from the lowest to the highest vertex of the regions'
// drawn quads (ground and water); z is 0 to 0 when none has any.
struct SceneBox {
  glm::dvec3 low{0.0};
  glm::dvec3 high{0.0};
};
SceneBox WorldBox(const WorldFrame& frame, std::span<const ShownRegion> regions);
