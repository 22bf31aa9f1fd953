/*
 * Tests the pointer's ray against one bounding sphere and leaves the outcome in the scene: a hit
 * moves the marker, a miss clears the text. The direction comes wholly from the last frame's
 * transforms, while the start is the orbit camera's present position, scaled down.
 */
#include "navigation/pointer_probe.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace {

constexpr float kProbeScale = 0.001f;
const glm::vec3 kHalfExtents{0.5f, 0.5f, 0.5f};  // what every mesh reports, whatever its vertices

}  // namespace

std::optional<glm::vec3> RayHitsBoundingSphere(const SceneObject& object, const glm::vec3& start,
                                               const glm::vec3& direction) {
  const glm::vec3 centre = object.WorldPosition();
  const float radius = glm::length(kHalfExtents * object.Scale());
  const float t = glm::dot(centre - start, direction);
  const glm::vec3 foot = start + t * direction;
  const glm::vec3 toFoot = centre - foot;
  const float e = radius * radius - glm::dot(toFoot, toFoot);
  if (e < 0) return std::nullopt;
  if (e == 0) {
    if (t > 0) return foot;
    return std::nullopt;
  }
  // Half the chord the ray cuts: with radius 5 and the centre 13 ahead and 3 off the line, h is 4,
  // so the ray enters at 9 and leaves at 17. With t from -4 up to 4 the start is inside and the
  // exit counts.
  const float h = std::sqrt(e);
  if (t >= h) return start + (t - h) * direction;
  if (t + h >= 0) return start + (t + h) * direction;
  return std::nullopt;
}

void ProbePointer(Scene& scene, const FrameTransforms& lastFrame, int X, int Y) {
  const glm::vec3 start = kProbeScale * scene.camView->WorldPosition();
  const double height = lastFrame.viewport[3];
  const glm::dvec3 pick = ScreenToWorld(lastFrame, {static_cast<double>(X), height - Y, 0.0});
  const glm::vec3 direction = glm::normalize(glm::vec3(pick - lastFrame.cameraPosition));
  std::optional<glm::vec3> hit;
  if (scene.Container->Count() > 0) {
    hit = RayHitsBoundingSphere(scene.Container->Child(0), start, direction);
  }
  if (hit) {
    scene.GLSphere1->SetPosition(kProbeScale * *hit);
  } else {
    scene.txtCoords->SetText("");
  }
}
