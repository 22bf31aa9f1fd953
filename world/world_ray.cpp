#include "world/world_ray.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geodata/terrain_ray.h"

namespace {

// Region boxes are widened by this many units, so that rounding in the clip never drops a hit
// on a box face: the region's own cast has the last word.
constexpr double kBoxMargin = 1;

// The block index along one axis whose corner lies nearest to `units` from the square's edge.
int NearestBlock(double units) {
  return std::clamp(static_cast<int>(std::lround(units / kBlockSize)), 0, kBlocksPerSide - 1);
}

// A region whose box the segment enters, and where it enters it.
struct Candidate {
  double enter = 0;
  std::size_t shown = 0;
};

}  // namespace

std::optional<WorldHit> CastOverWorld(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                      const glm::dvec3& from, const glm::dvec3& to) {
  // Only regions whose box the segment passes through can be met; their surfaces are built
  // here, nearest box first, until the next box begins beyond the best hit.
  const glm::dvec3 d = to - from;
  const double half = kRegionSize / 2;
  std::vector<Candidate> candidates;
  for (std::size_t k = 0; k < regions.size(); ++k) {
    const CoarseRegion& coarse = *regions[k].coarse;
    if (coarse.heldQuads == 0) continue;
    const glm::dvec3 offset = RegionOffset(frame, regions[k].region);
    const glm::dvec3 low = offset + glm::dvec3(-half, -half, coarse.lowestZ) - kBoxMargin;
    const glm::dvec3 high = offset + glm::dvec3(half, half, coarse.highestZ) + kBoxMargin;
    double t0 = 0, t1 = 1;
    if (ClipToBox(from, d, low, high, t0, t1)) candidates.push_back({t0, k});
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.enter < b.enter || (a.enter == b.enter && a.shown < b.shown);
  });

  std::optional<WorldHit> best;
  for (const Candidate& candidate : candidates) {
    if (best && candidate.enter > best->t) break;
    const std::size_t k = candidate.shown;
    const glm::dvec3 offset = RegionOffset(frame, regions[k].region);
    const std::optional<GroundHit> hit =
        CoarseSurface(*regions[k].coarse).Cast(from - offset, to - offset);
    // At the same distance, the region given first.
    if (!hit || (best && (hit->t > best->t || (hit->t == best->t && k > best->shown)))) continue;
    const int i = NearestBlock(hit->point.x + half), j = NearestBlock(half - hit->point.y);
    best = WorldHit{k, hit->t, hit->point + offset, i * kBlocksPerSide + j};
  }
  return best;
}

std::optional<glm::dvec3> CastOverFloor(const WorldFrame& frame, const glm::dvec3& from,
                                        const glm::dvec3& to) {
  if (from.z == to.z) return std::nullopt;  // along the floor or parallel to it
  const double t = from.z / (from.z - to.z);
  if (t < 0 || t > 1) return std::nullopt;
  const glm::dvec3 point = from + t * (to - from);
  if (std::abs(point.x) > frame.halfWidth || std::abs(point.y) > frame.halfHeight)
    return std::nullopt;
  return point;
}
