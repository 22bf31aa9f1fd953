#include "world/camera_floor.h"

#include <cmath>

std::optional<double> CameraFloor(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                  double x, double y, double heightScale) {
  const double worldX = WorldX(frame, {x, y, 0}), worldY = WorldY(frame, {x, y, 0});
  const RegionNumbers at = RegionAt(worldX, worldY);
  for (const ShownRegion& shown : regions) {
    if (shown.region != at) continue;
    const auto block = [](double units) {
      return static_cast<int>(std::floor(units / kBlockSize));
    };
    const int i = block(worldX - (RegionCenterX(at) - kRegionSize / 2));
    const int j = block(worldY - (RegionCenterY(at) - kRegionSize / 2));
    const float highest = shown.coarse->chunkHighestZ[static_cast<std::size_t>(
        i / kChunkBlocks * kChunksPerSide + j / kChunkBlocks)];
    if (std::isinf(highest)) return std::nullopt;
    return highest * heightScale + kCameraClearance;
  }
  return std::nullopt;
}
