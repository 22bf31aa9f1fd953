#pragma once
// Keeping the world view's orbit camera above the ground: no camera stands lower than the floor
// beneath it (the highest block or water level of the chunk there, plus a clearance). A step of
// the camera (a wheel notch, a drag, a pan, a turn) that would take it lower stops where it
// reaches the floor, and a camera found below it (the floor rose as regions arrived) is raised.

#include <functional>
#include <optional>

#include <glm/vec3.hpp>

// The floor at scene x, y; none where nothing lies beneath.
using FloorAt = std::function<std::optional<double>(double x, double y)>;

// The orbit camera as the world view holds it: it stands at pivot + offset, looking at the pivot.
struct OrbitState {
  glm::dvec3 pivot{0.0};
  glm::dvec3 offset{0.0};
};

bool AboveFloor(const OrbitState& state, const FloorAt& floorAt);

// The step from `before` to `after` as far as it keeps the camera above the floor: the state
// along the step (the pivot moved in a line, the offset turned and scaled evenly) where it
// first meets the floor. A `before` already below gives `after` raised (Lift).
OrbitState HoldStep(const OrbitState& before, const OrbitState& after, const FloorAt& floorAt);

// The camera raised above the floor: the elevation raised with the distance kept, and where even
// straight above is too low, the distance grown.
OrbitState Lift(const OrbitState& state, const FloorAt& floorAt);
