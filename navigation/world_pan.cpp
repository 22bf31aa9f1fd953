#include "navigation/world_pan.h"

#include <optional>

#include <glm/ext/matrix_projection.hpp>
#include <glm/geometric.hpp>

namespace {

// Where the line of sight through `pixel` meets the plane z = height in front of the camera.
std::optional<glm::dvec3> OnPlane(const FrameTransforms& frame, glm::dvec2 pixel, double height) {
  const glm::dvec3 window(pixel.x + 0.5, frame.viewport[3] - (pixel.y + 0.5), 0.0);
  const glm::dvec3 from = ScreenToWorld(frame, window);
  const glm::dvec3 along = ScreenToWorld(frame, window + glm::dvec3(0, 0, 1)) - from;
  if (along.z == 0) return std::nullopt;
  const double t = (height - from.z) / along.z;
  if (t < 0) return std::nullopt;
  return from + t * along;
}

}  // namespace

glm::dvec3 DraggedPivot(const FrameTransforms& frame, const glm::dvec3& pivot, glm::dvec2 from,
                        glm::dvec2 to) {
  const std::optional<glm::dvec3> seen = OnPlane(frame, from, pivot.z);
  const std::optional<glm::dvec3> now = OnPlane(frame, to, pivot.z);
  if (!seen || !now) return pivot;
  return pivot + glm::dvec3(seen->x - now->x, seen->y - now->y, 0);
}

glm::dvec3 ArrowPivot(const FrameTransforms& frame, const glm::dvec3& pivot, glm::ivec2 arrow) {
  const glm::dvec3 projected =
      glm::project(pivot, frame.modelView, frame.projection, glm::dvec4(frame.viewport));
  const glm::dvec2 at(projected.x - 0.5, frame.viewport[3] - projected.y - 0.5);
  // Along the pivot's row a pixel spans `across` units of ground; the arrow's own pixel gives
  // the direction.
  const std::optional<glm::dvec3> right = OnPlane(frame, at + glm::dvec2(1, 0), pivot.z);
  const std::optional<glm::dvec3> toward = OnPlane(frame, at + glm::dvec2(arrow), pivot.z);
  if (!right || !toward) return pivot;
  const double across = glm::length(*right - pivot);
  const glm::dvec3 direction =
      glm::normalize(glm::dvec3(toward->x - pivot.x, toward->y - pivot.y, 0));
  return pivot + direction * (across * frame.viewport[2] / 10);
}
