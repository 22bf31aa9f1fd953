#include "world/world_ray.h"

#include <algorithm>
#include <cmath>

namespace {

// The block index along one axis whose corner lies nearest to `units` from the square's edge.
int NearestBlock(double units) {
  return std::clamp(static_cast<int>(std::lround(units / kBlockSize)), 0, kBlocksPerSide - 1);
}

}  // namespace

std::optional<WorldHit> CastOverWorld(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                      const glm::dvec3& from, const glm::dvec3& to) {
  std::optional<WorldHit> best;
  for (std::size_t k = 0; k < regions.size(); ++k) {
    const glm::dvec3 offset = RegionOffset(frame, regions[k].region);
    const std::optional<GroundHit> hit =
        regions[k].coarse->surface.Cast(from - offset, to - offset);
    if (!hit || (best && hit->t >= best->t)) continue;
    const double half = kRegionSize / 2;
    const int i = NearestBlock(hit->point.x + half), j = NearestBlock(half - hit->point.y);
    best = WorldHit{k, hit->t, hit->point + offset, i * kBlocksPerSide + j};
  }
  return best;
}
