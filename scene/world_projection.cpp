#include "scene/world_projection.h"

#include <glm/ext/matrix_clip_space.hpp>

Frustum WorldFrustum(const Camera& camera, int width, int height) {
  const Frustum shape = CameraFrustum(camera, width, height);
  const double scale = kWorldNearPlane / shape.nearPlane;
  return {shape.left * scale, shape.right * scale, shape.bottom * scale,
          shape.top * scale,  kWorldNearPlane,     kWorldFarPlane};
}

FrameTransforms ComputeWorldFrameTransforms(const Camera& camera, int width, int height) {
  FrameTransforms frame = ComputeFrameTransforms(camera, width, height);
  const Frustum f = WorldFrustum(camera, width, height);
  frame.projection = glm::frustum(f.left, f.right, f.bottom, f.top, f.nearPlane, f.farPlane);
  return frame;
}

glm::dmat4 WorldDepthProjection(const Frustum& f) {
  glm::dmat4 projection = glm::frustum(f.left, f.right, f.bottom, f.top, f.nearPlane, f.farPlane);
  // Clip z = nearPlane whatever the eye's z; w = -z as before.
  projection[2][2] = 0;
  projection[3][2] = f.nearPlane;
  return projection;
}
