/*
 * Finds the shown region beneath a scene point and derives the camera's floor from the highest
 * point of the chunk there.
 */
#include "world/camera_floor.h"

#include <algorithm>
#include <cmath>

std::optional<double> CameraFloor(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                  double x, double y, double heightScale) {
  if (regions.empty()) return std::nullopt;
  // The box's nearest point, a unit inside its upper edges, which belong to the squares beyond.
  const double worldX = std::clamp(WorldX(frame, {x, y, 0}), frame.centerX - frame.halfWidth,
                                   frame.centerX + frame.halfWidth - 1);
  const double worldY = std::clamp(WorldY(frame, {x, y, 0}), frame.centerY - frame.halfHeight,
                                   frame.centerY + frame.halfHeight - 1);
  const RegionNumbers at = RegionAt(worldX, worldY);
  for (const ShownRegion& shown : regions) {
    if (shown.region != at) continue;
    const auto block = [](double units) {
      return static_cast<int>(std::floor(units / kBlockSize));
    };
    const int i = block(worldX - (RegionCenterX(at) - kRegionSize / 2));
    const int j = block(worldY - (RegionCenterY(at) - kRegionSize / 2));
    // Chunks are ordered like blocks, x first; the integer divisions turn block indices into chunk
    // indices.
    const float highest = shown.coarse->chunkHighestZ[static_cast<std::size_t>(
        i / kChunkBlocks * kChunksPerSide + j / kChunkBlocks)];
    // An infinite height means the chunk has nothing to stand above, so the search falls through
    // to the clearance over height 0. The clearance itself is not scaled.
    if (!std::isinf(highest)) return highest * heightScale + kCameraClearance;
  }
  return kCameraClearance;
}
