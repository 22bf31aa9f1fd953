#pragma once
// The lowest a world view camera may stand at a scene point: the highest block or water level of
// the chunk beneath it as drawn (x heightScale), plus kCameraClearance. Where no block is stored
// beneath (a hole, a broken file's square, the part a short file does not hold) the ground is
// taken at height 0, as the pivot stands there; outside the world's box, the floor is the one at
// the box's nearest point, so that no camera looks at the world from underneath.

#include <optional>
#include <span>

#include "world/world_frame.h"

inline constexpr double kCameraClearance = 50;

// None while no region is shown.
std::optional<double> CameraFloor(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                  double x, double y, double heightScale);
