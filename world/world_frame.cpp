/*
 * Converts between world coordinates, region numbers and a scene centred on the box around the
 * squares. FrameAround fixes that centre, and offsets, points and boxes line up only when computed
 * from the same frame. Scene y runs against world y, so RegionOffset, ToScene and WorldY must keep
 * the same sign.
 */
#include "world/world_frame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// World x and y of the corner of region numbers (20, 18) with the smallest x and y is 0.
constexpr int kRegionXAtZero = 20;
constexpr int kRegionYAtZero = 18;

}  // namespace

double RegionCenterX(RegionNumbers region) {
  return (region.x - kRegionXAtZero) * kRegionSize + kRegionSize / 2;
}

double RegionCenterY(RegionNumbers region) {
  return (region.y - kRegionYAtZero) * kRegionSize + kRegionSize / 2;
}

RegionNumbers RegionAt(double worldX, double worldY) {
  // The floor must come before the cast, which truncates towards zero: world x -1 gives -1 and so
  // region 19, not 20.
  return {kRegionXAtZero + static_cast<int>(std::floor(worldX / kRegionSize)),
          kRegionYAtZero + static_cast<int>(std::floor(worldY / kRegionSize))};
}

WorldFrame FrameAround(std::span<const RegionNumbers> squares) {
  // With no squares the INT_MAX and INT_MIN seeds would survive the loop and overflow in maxX -
  // minX.
  if (squares.empty()) return {};
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (const RegionNumbers& square : squares) {
    minX = std::min(minX, square.x);
    minY = std::min(minY, square.y);
    maxX = std::max(maxX, square.x);
    maxY = std::max(maxY, square.y);
  }
  WorldFrame frame;
  frame.centerX = (RegionCenterX({minX, minY}) + RegionCenterX({maxX, maxY})) / 2;
  frame.centerY = (RegionCenterY({minX, minY}) + RegionCenterY({maxX, maxY})) / 2;
  // The + 1 counts both end squares: x numbers 20 to 22 span three, giving centerX 49152 and
  // halfWidth 49152.
  frame.halfWidth = (maxX - minX + 1) * kRegionSize / 2;
  frame.halfHeight = (maxY - minY + 1) * kRegionSize / 2;
  return frame;
}

glm::dvec3 RegionOffset(const WorldFrame& frame, RegionNumbers region) {
  return {RegionCenterX(region) - frame.centerX, frame.centerY - RegionCenterY(region), 0};
}

glm::dvec3 ToScene(const WorldFrame& frame, double worldX, double worldY, double height) {
  return {worldX - frame.centerX, frame.centerY - worldY, height};
}

double WorldX(const WorldFrame& frame, const glm::dvec3& scene) {
  return scene.x + frame.centerX;
}

double WorldY(const WorldFrame& frame, const glm::dvec3& scene) {
  return frame.centerY - scene.y;
}

SceneBox WorldBox(const WorldFrame& frame, std::span<const ShownRegion> regions) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (const ShownRegion& shown : regions) {
    if (shown.coarse->heldQuads == 0) continue;
    low = std::min<double>(low, shown.coarse->lowestZ);
    high = std::max<double>(high, shown.coarse->highestZ);
  }
  // Still inverted only if no region had quads; otherwise the infinities would end up in the box.
  if (low > high) low = high = 0;
  return {{-frame.halfWidth, -frame.halfHeight, low}, {frame.halfWidth, frame.halfHeight, high}};
}
