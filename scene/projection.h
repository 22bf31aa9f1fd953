#pragma once
// Projection, view transform and screen-to-world conversion of a camera, as plain maths.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "scene/scene.h"

struct Frustum {
  double left, right, bottom, top, nearPlane, farPlane;
};

// The 500 x 500 view's frustum, widened or narrowed to the view's shape: near = F * 2 * 96 /
// (25.4 * 500), far = near + DepthOfView, +-0.5 up and down and +-0.5 * W / H across. Every size
// keeps the 66.97 degrees up the view, and the 500 x 500 view is +-0.5 both ways.
Frustum CameraFrustum(const Camera& camera, int width, int height);

// What a frame used, kept for turning screen points back into scene points.
struct FrameTransforms {
  glm::dmat4 projection{1.0};
  glm::dmat4 modelView{1.0};
  glm::ivec4 viewport{0, 0, 500, 500};
  glm::dvec3 cameraPosition{0.0};
};

// Projection and look-at view transform of `camera` for a width x height view.
FrameTransforms ComputeFrameTransforms(const Camera& camera, int width, int height);

// The scene point that the frame maps to window point (x, y up from the bottom edge, depth 0..1).
glm::dvec3 ScreenToWorld(const FrameTransforms& frame, const glm::dvec3& window);

// ScreenToWorld's point minus the frame's camera position (not normalised): the pick ray.
glm::dvec3 ScreenRay(const FrameTransforms& frame, const glm::dvec3& window);
