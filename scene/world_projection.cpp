#include "scene/world_projection.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/geometric.hpp>

Frustum WorldFrustum(const Camera& camera, int width, int height) {
  const Frustum shape = CameraFrustum(camera, width, height);
  const glm::dvec3 target =
      camera.Target ? glm::dvec3(camera.Target->WorldPosition()) : glm::dvec3(0.0);
  const double distance = glm::length(glm::dvec3(camera.WorldPosition()) - target);
  const double scale = distance * kWorldNearPerDistance / shape.nearPlane;
  const double nearPlane = shape.nearPlane * scale;
  return {shape.left * scale, shape.right * scale, shape.bottom * scale,
          shape.top * scale,  nearPlane,           nearPlane * kWorldFarPerNear};
}

FrameTransforms ComputeWorldFrameTransforms(const Camera& camera, int width, int height) {
  FrameTransforms frame = ComputeFrameTransforms(camera, width, height);
  const Frustum f = WorldFrustum(camera, width, height);
  frame.projection = glm::frustum(f.left, f.right, f.bottom, f.top, f.nearPlane, f.farPlane);
  return frame;
}
