/*
 * Turns a camera's pose and lens values into the matrices of one frame, and maps window points
 * back through them. ComputeFrameTransforms gathers the projection, view, viewport and eye
 * position in a FrameTransforms. The screen functions read only that record, so they answer for
 * the frame it was made from even if the camera has moved since.
 */
#include "scene/projection.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_projection.hpp>
#include <glm/ext/matrix_transform.hpp>

namespace {

constexpr double kPixelsPerInch = 96;
constexpr double kMillimetresPerInch = 25.4;
constexpr double kStatedViewSize = 500;  // pixels; the near plane is the one of this view

// Look-at: towards the target with the stored Up as the hint, or along Direction and Up turned
// by the parent's world transform when there is no target.
glm::dmat4 ViewTransform(const Camera& camera) {
  const glm::dvec3 eye(camera.WorldPosition());
  if (camera.Target) {
    // Up is used as stored here, without the parent's transform. The target must not coincide with
    // the eye, or there is no direction to look in.
    return glm::lookAt(eye, glm::dvec3(camera.Target->WorldPosition()), glm::dvec3(camera.Up()));
  }
  const glm::mat4 parent = camera.Parent() ? camera.Parent()->WorldMatrix() : glm::mat4(1.0f);
  // The 0 as fourth component keeps the parent's translation out: these are directions, not
  // points.
  const glm::dvec3 forward(glm::vec3(parent * glm::vec4(camera.Direction(), 0)));
  const glm::dvec3 up(glm::vec3(parent * glm::vec4(camera.Up(), 0)));
  return glm::lookAt(eye, eye + forward, up);
}

}  // namespace

Frustum CameraFrustum(const Camera& camera, int width, int height) {
  // A focal length of 50 gives 50 * 2 * 96 / (25.4 * 500), about 0.756.
  const double nearPlane = static_cast<double>(camera.FocalLength) * 2 * kPixelsPerInch /
                           (kMillimetresPerInch * kStatedViewSize);
  // Starting with 0.5 keeps the division in floating point: 1000 x 500 gives 1, so the view spans
  // -1 to 1 across. The height must not be 0.
  const double halfWidth = 0.5 * width / height;
  return {-halfWidth, halfWidth, -0.5,
          0.5,        nearPlane, nearPlane + static_cast<double>(camera.DepthOfView)};
}

FrameTransforms ComputeFrameTransforms(const Camera& camera, int width, int height) {
  const Frustum f = CameraFrustum(camera, width, height);
  FrameTransforms frame;
  frame.projection = glm::frustum(f.left, f.right, f.bottom, f.top, f.nearPlane, f.farPlane);
  frame.modelView = ViewTransform(camera);
  frame.viewport = {0, 0, width, height};
  frame.cameraPosition = glm::dvec3(camera.WorldPosition());
  return frame;
}

glm::dvec3 ScreenToWorld(const FrameTransforms& frame, const glm::dvec3& window) {
  // Depth 0 lands on the near plane and depth 1 on the far plane.
  return glm::unProject(window, frame.modelView, frame.projection, glm::dvec4(frame.viewport));
}

glm::dvec3 ScreenRay(const FrameTransforms& frame, const glm::dvec3& window) {
  return ScreenToWorld(frame, window) - frame.cameraPosition;
}
