#include "scene/world_lod.h"

#include <algorithm>

namespace {

// Units seen up the view per unit of distance: 0.5 each way at the near plane of 0.755906.
constexpr double kViewHeightPerDistance = 1.0 / 0.755906;

}  // namespace

std::vector<std::uint16_t> LatticeTriangles(int n, int stride) {
  std::vector<std::uint16_t> indices;
  const auto at = [n](int a, int b) { return static_cast<std::uint16_t>(a * n + b); };
  const int s = stride;
  for (int a = 0; a + s < n; a += s) {
    for (int b = 0; b + s < n; b += s) {
      for (const std::uint16_t corner :
           {at(a, b), at(a + s, b), at(a + s, b + s), at(a, b), at(a + s, b + s), at(a, b + s)})
        indices.push_back(corner);
    }
  }
  return indices;
}

int LatticeStride(double step, double distance, int viewHeight, int n) {
  const double pixelsPerUnit = viewHeight / (kViewHeightPerDistance * distance);
  int chosen = 1;
  for (const int stride : kLatticeStrides) {
    if (stride > n - 1 || stride * step * pixelsPerUnit > kMostQuadPixels) break;
    chosen = stride;
  }
  return chosen;
}

std::vector<std::uint16_t> WaterShowing(std::span<const std::uint16_t> triangles,
                                        std::span<const TMeshVertex> ground,
                                        std::span<const TMeshVertex> water) {
  std::vector<std::uint16_t> showing;
  for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
    const auto corners = triangles.subspan(t, 3);
    const bool above = std::any_of(corners.begin(), corners.end(),
                                   [&](std::uint16_t v) { return water[v].z >= ground[v].z; });
    if (above) showing.insert(showing.end(), corners.begin(), corners.end());
  }
  return showing;
}
