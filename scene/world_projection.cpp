#include "scene/world_projection.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <iterator>
#include <utility>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>
#include <glm/vector_relational.hpp>

namespace {

// Planes and spans are widened by this share, so that rounding never clips a point on a box's
// face, and the far range begins this share before the near range ends, so that no crack shows
// at the split.
constexpr double kMargin = 1e-3;

using Polygon = std::vector<glm::dvec4>;

// The part of `polygon` (clip space) where dot(plane, point) >= 0.
Polygon ClipPolygon(const Polygon& polygon, const glm::dvec4& plane) {
  Polygon kept;
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    const glm::dvec4& a = polygon[k];
    const glm::dvec4& b = polygon[(k + 1) % polygon.size()];
    const double da = glm::dot(plane, a), db = glm::dot(plane, b);
    if (da >= 0) kept.push_back(a);
    if ((da >= 0) != (db >= 0)) kept.push_back(a + (b - a) * (da / (da - db)));
  }
  return kept;
}

}  // namespace

Frustum WorldFrustum(const Camera& camera, int width, int height, double nearPlane,
                     double farPlane) {
  const Frustum shape = CameraFrustum(camera, width, height);
  const double scale = nearPlane / shape.nearPlane;
  return {shape.left * scale, shape.right * scale, shape.bottom * scale,
          shape.top * scale,  nearPlane,           farPlane};
}

FrameTransforms ComputeWorldFrameTransforms(const Camera& camera, int width, int height) {
  FrameTransforms frame = ComputeFrameTransforms(camera, width, height);
  frame.projection =
      RangeProjection(WorldFrustum(camera, width, height, kWorldNearestPlane, kWorldFarthestPlane),
                      {kWorldNearestPlane, kWorldFarthestPlane});
  return frame;
}

FrameTransforms ExaggeratedFrame(FrameTransforms frame, double heightScale) {
  frame.modelView = glm::scale(frame.modelView, glm::dvec3(1, 1, heightScale));
  frame.cameraPosition.z /= heightScale;
  return frame;
}

std::optional<DepthSpan> BoxDepths(const FrameTransforms& frame, const glm::dvec3& low,
                                   const glm::dvec3& high) {
  const glm::dmat4 clip = frame.projection * frame.modelView;
  std::array<glm::dvec4, 8> corners;
  for (int k = 0; k < 8; ++k) {
    corners[static_cast<std::size_t>(k)] =
        clip *
        glm::dvec4(k & 1 ? high.x : low.x, k & 2 ? high.y : low.y, k & 4 ? high.z : low.z, 1);
  }
  // Each face by its corners in order round it; w is the depth, x and y within +-w in the view.
  static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  static constexpr std::array<glm::dvec4, 4> kSides = {
      glm::dvec4(1, 0, 0, 1), glm::dvec4(-1, 0, 0, 1), glm::dvec4(0, 1, 0, 1),
      glm::dvec4(0, -1, 0, 1)};
  // The part in view is bounded by the box's faces cut by the view's sides, and reaches the
  // camera when the box holds it.
  std::optional<DepthSpan> span;
  const glm::dvec3& eye = frame.cameraPosition;
  if (glm::all(glm::greaterThanEqual(eye, low)) && glm::all(glm::lessThanEqual(eye, high)))
    span = DepthSpan{0, 0};
  for (const auto& face : kFaces) {
    Polygon polygon;
    for (const int corner : face)
      polygon.push_back(corners[static_cast<std::size_t>(corner)]);
    for (const glm::dvec4& side : kSides)
      polygon = ClipPolygon(polygon, side);
    for (const glm::dvec4& point : polygon) {
      if (!span) span = DepthSpan{point.w, point.w};
      span->nearest = std::min(span->nearest, point.w);
      span->farthest = std::max(span->farthest, point.w);
    }
  }
  return span;
}

std::vector<DepthRange> DepthRanges(std::span<const DepthItem> items) {
  if (items.empty()) return {{kWorldNearestPlane, kWorldNearestPlane * kDepthRangeRatio}};
  double nearest = INFINITY, farthest = 0;
  for (const DepthItem& item : items) {
    nearest = std::min(nearest, item.span.nearest);
    farthest = std::max(farthest, item.span.farthest);
  }
  const double ratio = kDepthRangeRatio * (1 - 3 * kMargin);
  farthest = std::max(farthest, kWorldNearestPlane) * (1 + kMargin);
  nearest = std::clamp(nearest * (1 - kMargin), kWorldNearestPlane, farthest / (1 + kMargin));
  nearest = std::max(nearest, farthest / (ratio * ratio));
  if (farthest <= nearest * ratio) return {{nearest, farthest}};
  // The split lies where both ranges keep to the ratio; of those places, at an item's end or
  // either bound, the one fewest quads straddle.
  const double low = farthest / ratio, high = nearest * ratio;
  std::vector<std::pair<double, long long>> starts, ends;  // with the quads before each
  for (const DepthItem& item : items) {
    starts.emplace_back(item.span.nearest, item.quads);
    ends.emplace_back(item.span.farthest, item.quads);
  }
  const auto accumulate = [](std::vector<std::pair<double, long long>>& depths) {
    std::sort(depths.begin(), depths.end());
    long long sum = 0;
    for (auto& [depth, quads] : depths)
      quads = sum += quads;
  };
  accumulate(starts);
  accumulate(ends);
  // The quads of the items that begin before `depth`, or end at or before it.
  const auto before = [](const std::vector<std::pair<double, long long>>& sums, double depth,
                         bool atToo) {
    const auto at = atToo ? std::upper_bound(sums.begin(), sums.end(), std::pair{depth, LLONG_MAX})
                          : std::lower_bound(sums.begin(), sums.end(), std::pair{depth, LLONG_MIN});
    return at == sums.begin() ? 0 : std::prev(at)->second;
  };
  double split = high;
  long long fewest = LLONG_MAX;
  std::vector<double> candidates = {low, high};
  for (const DepthItem& item : items) {
    for (const double depth : {item.span.nearest, item.span.farthest}) {
      if (depth > low && depth < high) candidates.push_back(depth);
    }
  }
  for (const double depth : candidates) {
    const long long straddling = before(starts, depth, false) - before(ends, depth, true);
    if (straddling < fewest || (straddling == fewest && depth > split)) {
      fewest = straddling;
      split = depth;
    }
  }
  return {{split * (1 - kMargin), farthest}, {nearest, split}};
}

glm::dmat4 RangeProjection(const Frustum& frustum, const DepthRange& range) {
  const double scale = range.nearPlane / frustum.nearPlane;
  return glm::frustum(frustum.left * scale, frustum.right * scale, frustum.bottom * scale,
                      frustum.top * scale, range.nearPlane, range.farPlane);
}
