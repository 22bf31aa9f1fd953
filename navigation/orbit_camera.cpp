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

void ResetViewCamera(Camera& camView) {
  camView.SetPosition({0, 0, kHomeDistance});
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

void ScaleTargetDistance(Camera& camView, float ratio) {
  const glm::vec3 p = camView.Position();
  const glm::vec3 scaled = ratio * p;
  const float newDistance = glm::length(scaled);
  if (newDistance < kMinOrbitDistance) {
    camView.SetPosition(p * (kMinOrbitDistance / glm::length(p)));
  } else if (newDistance > kMaxOrbitDistance) {
    camView.SetPosition(p * (kMaxOrbitDistance / glm::length(p)));
  } else {
    camView.SetPosition(scaled);
  }
}
