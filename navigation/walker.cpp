/*
 * Turns and moves the walker by reading its current pose, computing a new one and storing it
 * through SceneObject's setters, which ask for a frame. Turns work on the Direction and Up pair,
 * while moves change Position alone. Which setter a turn uses matters: SetPose stores both vectors
 * as given, whereas SetUp and SetDirection each re-square the other vector.
 */
#include "navigation/walker.h"

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

namespace {

constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180;

// v turned by `radians` about the unit axis, right-handed.
glm::vec3 Rotated(const glm::vec3& v, const glm::vec3& axis, float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  return v * c + glm::cross(axis, v) * s + axis * glm::dot(axis, v) * (1 - c);
}

// v turned about (0, 0, 1) by -radians: clockwise seen from above.
glm::vec3 TurnedClockwise(const glm::vec3& v, float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  // With 90 degrees, (0, 1) becomes (1, 0); z is untouched.
  return {v.x * c + v.y * s, v.y * c - v.x * s, v.z};
}

// Position + distance * normalise(x, y, 0); unchanged when (x, y) has no length.
void MoveHorizontally(SceneObject& walker, float x, float y, float distance) {
  const float length = std::sqrt(x * x + y * y);
  // Without this return a vertical Direction would divide by zero and put NaN into Position.
  if (length == 0) return;
  const glm::vec3 axis{x / length, y / length, 0};
  walker.SetPosition(walker.Position() + distance * axis);
}

}  // namespace

void PitchBy(SceneObject& walker, float degrees) {
  const float radians = degrees * kDegreesToRadians;
  // Direction and Up must not be parallel, or the cross product has no length to normalise.
  const glm::vec3 axis = glm::normalize(glm::cross(walker.Direction(), walker.Up()));
  const glm::vec3 up = glm::normalize(Rotated(walker.Up(), axis, radians));
  const glm::vec3 direction = glm::normalize(Rotated(walker.Direction(), axis, radians));
  walker.SetPose(direction, up);
}

void Yaw(SceneObject& walker, float degrees) {
  const float radians = degrees * kDegreesToRadians;
  // SetUp also re-squares Direction against the new Up, so the next line turns that adjusted
  // Direction, and SetDirection then adjusts Up in turn. Swapping the lines can change the
  // resulting pose.
  walker.SetUp(TurnedClockwise(walker.Up(), radians));
  walker.SetDirection(TurnedClockwise(walker.Direction(), radians));
}

void Tilt(SceneObject& walker, float degrees) {
  const float radians = degrees * kDegreesToRadians;
  const float s = std::sin(radians);
  const float c = std::cos(radians);
  // Copies, not references: SetUp rewrites Direction, and the last line needs the old pair. From
  // Direction (0, 0, 1) and Up (0, 1, 0), 90 degrees gives Up (0, 0, -1) and Direction (0, 1, 0).
  const glm::vec3 d = walker.Direction();
  const glm::vec3 u = walker.Up();
  walker.SetUp(-s * d + c * u);
  walker.SetDirection(c * d + s * u);
}

void Advance(SceneObject& walker, float distance) {
  // Only the heading counts, not its length: Direction (0.6, 0, 0.8) with distance 100 moves the
  // full 100 along x, not 60.
  const glm::vec3& d = walker.Direction();
  MoveHorizontally(walker, d.x, d.y, distance);
}

void SideStep(SceneObject& walker, float distance) {
  const glm::vec3& d = walker.Direction();
  MoveHorizontally(walker, d.y, -d.x, distance);
}

void Rise(SceneObject& walker, float distance) {
  walker.SetPosition(walker.Position() + glm::vec3(0, 0, distance));
}
