/*
 * Decides where a square's label goes on screen and which of several labels are drawn. The first
 * step projects the square's centre and edge midpoints through the frame's matrices and rejects
 * squares that are out of view or too narrow. The second works on finished boxes alone, taking
 * them greedily by distance.
 */
#include "scene/world_labels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace {

// Clip-space position of a scene point.
glm::dvec4 Clip(const FrameTransforms& frame, double x, double y, double z) {
  return frame.projection * frame.modelView * glm::dvec4(x, y, z, 1);
}

// Window pixels (y down) of a clip-space point in front of the camera.
glm::dvec2 Pixel(const FrameTransforms& frame, const glm::dvec4& clip) {
  const glm::dvec2 ndc(clip.x / clip.w, clip.y / clip.w);
  // Flips y: in a view 500 high with its origin at 0, ndc.y = 1 gives 0 and ndc.y = -1 gives 500.
  return {frame.viewport[0] + (ndc.x + 1) / 2 * frame.viewport[2],
          frame.viewport[3] - (frame.viewport[1] + (ndc.y + 1) / 2 * frame.viewport[3])};
}

}  // namespace

std::optional<glm::dvec2> LabelPlace(const FrameTransforms& frame, double left, double bottom,
                                     double right, double top, double z, double minPixels) {
  const glm::dvec4 centre = Clip(frame, (left + right) / 2, (bottom + top) / 2, z);
  // Must come before Pixel, which divides by w: a point behind the camera would come out mirrored,
  // and w = 0 has no pixel.
  if (centre.w <= 0) return std::nullopt;
  const glm::dvec2 at = Pixel(frame, centre);
  if (at.x < 0 || at.y < 0 || at.x > frame.viewport[2] || at.y > frame.viewport[3])
    return std::nullopt;
  // The width the square shows across its centre: between its left and right edge's midpoints.
  const glm::dvec4 leftEdge = Clip(frame, left, (bottom + top) / 2, z);
  const glm::dvec4 rightEdge = Clip(frame, right, (bottom + top) / 2, z);
  const glm::dvec4 nearEdge = Clip(frame, (left + right) / 2, bottom, z);
  const glm::dvec4 farEdge = Clip(frame, (left + right) / 2, top, z);
  double widest = 0;
  // Both directions are measured because, seen from a quarter turn round, left and right lie above
  // each other on screen and only the other pair spans x.
  for (const auto& [a, b] :
       std::array{std::pair{leftEdge, rightEdge}, std::pair{nearEdge, farEdge}}) {
    if (a.w <= 0 || b.w <= 0) continue;
    widest = std::max(widest, std::abs(Pixel(frame, a).x - Pixel(frame, b).x));
  }
  if (widest < minPixels) return std::nullopt;
  return at;
}

std::vector<bool> LabelsWithoutOverlap(std::span<const LabelBox> boxes) {
  std::vector<std::size_t> order(boxes.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    order[k] = k;
  // Sorts indices, not boxes, so results go back to the input positions; equal distances keep
  // their input order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return boxes[a].distance < boxes[b].distance;
  });
  std::vector<bool> drawn(boxes.size(), false);
  std::vector<std::size_t> kept;
  for (const std::size_t k : order) {
    const LabelBox& box = boxes[k];
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](std::size_t other) {
      const LabelBox& o = boxes[other];
      // Strict comparisons let boxes that only share an edge both be drawn.
      return box.low.x < o.high.x && o.low.x < box.high.x && box.low.y < o.high.y &&
             o.low.y < box.high.y;
    });
    if (overlaps) continue;
    drawn[k] = true;
    kept.push_back(k);
  }
  return drawn;
}
