#include "navigation/orbit_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegreesToRadians = kPi / 180;
constexpr float kPoleMargin = 0.025f;  // radians kept from the vertical, above and below
constexpr float kOnVertical = 0.001f;  // |U x n| below this: the camera is on the vertical
const glm::vec3 kVertical{0, 0, 1};

}  // namespace

void ResetViewCamera(Camera& camView, float homeDistance) {
  camView.SetPosition({0, 0, homeDistance});
  camView.SetUp(kVertical);
  OrbitPitch(camView, kHomePitch);
}

void OrbitPitch(Camera& camView, float degrees) {
  const glm::vec3 offset = camView.Position();  // the target sits at the origin
  const glm::vec3 up = camView.Up();
  const float distance = glm::length(offset);
  const glm::vec3 n = offset / distance;
  glm::vec3 axis = glm::cross(up, n);
  const float axisLength = glm::length(axis);
  axis = axisLength < kOnVertical ? glm::vec3(1, 0, 0) : axis / axisLength;
  // Rounding can push the cosine just past +-1, where acos has no value.
  const float polar = std::acos(std::clamp(glm::dot(up, n), -1.0f, 1.0f));
  const float newPolar =
      std::clamp(polar + degrees * kDegreesToRadians, kPoleMargin, kPi - kPoleMargin);
  const glm::vec3 newN = up * std::cos(newPolar) + glm::cross(axis, up) * std::sin(newPolar);
  camView.SetPosition(distance * newN);
}

void TurnAboutVertical(Camera& camView, float radians) {
  const glm::vec3& p = camView.Position();
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  camView.SetPosition({p.x * c + p.y * s, p.y * c - p.x * s, p.z});
}

void LookStraightDown(Camera& camView, const glm::vec3& screenUp) {
  camView.SetPosition({0, 0, glm::length(camView.Position())});
  camView.SetUp(glm::normalize(glm::vec3(screenUp.x, screenUp.y, 0)));
}

void LeaveStraightDown(Camera& camView) {
  const glm::vec3 screenUp = camView.Up();
  if (screenUp == kVertical) return;
  const float distance = glm::length(camView.Position());
  camView.SetUp(kVertical);
  camView.SetPosition(distance *
                      (std::cos(kPoleMargin) * kVertical - std::sin(kPoleMargin) * screenUp));
}

void ScaleTargetDistance(Camera& camView, float ratio, const OrbitBounds& bounds) {
  const glm::vec3 p = camView.Position();
  const glm::vec3 scaled = ratio * p;
  const float newDistance = glm::length(scaled);
  if (newDistance < bounds.minDistance) {
    camView.SetPosition(p * (bounds.minDistance / glm::length(p)));
  } else if (newDistance > bounds.maxDistance) {
    camView.SetPosition(p * (bounds.maxDistance / glm::length(p)));
  } else {
    camView.SetPosition(scaled);
  }
}

float WorldHomeDistance(const glm::dvec3& low, const glm::dvec3& high, const Frustum& frustum) {
  // The home camera's axes: it looks along `forward`, from `-forward * distance`.
  const double elevation = (90.0 - kHomePitch) * std::numbers::pi / 180;
  const glm::dvec3 forward(0, std::cos(elevation), -std::sin(elevation));
  const glm::dvec3 right(1, 0, 0);
  const glm::dvec3 up = glm::cross(right, forward);
  // A corner c lies at depth dot(c, forward) + distance, and across and up at dot(c, right)
  // and dot(c, up) whatever the distance: it is in view once the depth is large enough for
  // both slopes of the frustum, and for the near plane.
  const double across = frustum.right / frustum.nearPlane;
  const double upward = frustum.top / frustum.nearPlane;
  double distance = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const glm::dvec3 c(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y,
                       corner & 4 ? high.z : low.z);
    const double depthNeeded = std::max({std::abs(glm::dot(c, right)) / across,
                                         std::abs(glm::dot(c, up)) / upward, frustum.nearPlane});
    distance = std::max(distance, depthNeeded - glm::dot(c, forward));
  }
  return static_cast<float>(distance);
}

OrbitBounds WorldOrbitBounds(float homeDistance) {
  return {kMinOrbitDistance, 2 * homeDistance};
}
