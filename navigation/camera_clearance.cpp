#include "navigation/camera_clearance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

namespace {

constexpr int kHalvings = 30;
constexpr double kHighestElevation = std::numbers::pi / 2 - 0.025;  // the drag's bound

struct Spherical {
  double distance, elevation, azimuth;  // radians; the azimuth from -y, clockwise seen from above
};

Spherical SphericalOf(const glm::dvec3& offset) {
  const double distance = glm::length(offset);
  return {distance, std::asin(std::clamp(offset.z / distance, -1.0, 1.0)),
          std::atan2(offset.x, -offset.y)};
}

glm::dvec3 OffsetOf(const Spherical& s) {
  return s.distance * glm::dvec3(std::sin(s.azimuth) * std::cos(s.elevation),
                                 -std::cos(s.azimuth) * std::cos(s.elevation),
                                 std::sin(s.elevation));
}

// The state a share t of the way from `a` to `b`: the pivot in a line; distance, elevation and
// azimuth (the shorter way round) each evenly, so that a step holds what it does not change.
OrbitState Between(const OrbitState& a, const OrbitState& b, double t) {
  const Spherical from = SphericalOf(a.offset), to = SphericalOf(b.offset);
  const double turn = std::remainder(to.azimuth - from.azimuth, 2 * std::numbers::pi);
  return {
      glm::mix(a.pivot, b.pivot, t),
      OffsetOf({from.distance + (to.distance - from.distance) * t,
                from.elevation + (to.elevation - from.elevation) * t, from.azimuth + turn * t})};
}

}  // namespace

bool AboveFloor(const OrbitState& state, const FloorAt& floorAt) {
  const glm::dvec3 camera = state.pivot + state.offset;
  const std::optional<double> floor = floorAt(camera.x, camera.y);
  return !floor || camera.z >= *floor;
}

OrbitState HoldStep(const OrbitState& before, const OrbitState& after, const FloorAt& floorAt) {
  if (AboveFloor(after, floorAt)) return after;
  if (!AboveFloor(before, floorAt)) return Lift(after, floorAt);
  double low = 0, high = 1;  // above at low, below at high
  for (int k = 0; k < kHalvings; ++k) {
    const double middle = (low + high) / 2;
    (AboveFloor(Between(before, after, middle), floorAt) ? low : high) = middle;
  }
  return Between(before, after, low);
}

OrbitState Lift(const OrbitState& state, const FloorAt& floorAt) {
  if (AboveFloor(state, floorAt)) return state;
  const Spherical at = SphericalOf(state.offset);
  const auto raisedTo = [&](double elevation) {
    return OrbitState{state.pivot, OffsetOf({at.distance, elevation, at.azimuth})};
  };
  OrbitState top = raisedTo(std::max(at.elevation, kHighestElevation));
  if (!AboveFloor(top, floorAt)) {
    // Straight above is too low: out along the same line until the camera clears the floor.
    const glm::dvec3 camera = top.pivot + top.offset;
    top.offset *= (*floorAt(camera.x, camera.y) - top.pivot.z) / top.offset.z;
    return top;
  }
  double low = at.elevation, high = std::max(at.elevation, kHighestElevation);  // below, above
  for (int k = 0; k < kHalvings; ++k) {
    const double middle = (low + high) / 2;
    (AboveFloor(raisedTo(middle), floorAt) ? high : low) = middle;
  }
  return raisedTo(high);
}
