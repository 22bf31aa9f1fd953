#pragma once
// The lowest a world view camera may stand at a scene point: the highest block or water level of
// the chunk beneath it as drawn (x heightScale), plus kCameraClearance.

#include <optional>
#include <span>

#include "world/world_frame.h"

inline constexpr double kCameraClearance = 50;

// None outside every shown region's square, or over a chunk with no stored block.
std::optional<double> CameraFloor(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                  double x, double y, double heightScale);
