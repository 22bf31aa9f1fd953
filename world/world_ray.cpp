#include "world/world_ray.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "geodata/terrain_ray.h"

namespace {

// Boxes are widened by this many units, so that rounding in the clip never drops a hit on a box
// face: the cast inside has the last word.
constexpr double kBoxMargin = 1;
constexpr int kWholeRegion = -1;

// The block index along one axis whose corner lies nearest to `units` from the square's edge.
int NearestBlock(double units) {
  return std::clamp(static_cast<int>(std::lround(units / kBlockSize)), 0, kBlocksPerSide - 1);
}

// A region, or a chunk of it, whose box the segment passes through, and where.
struct Piece {
  double enter = 0;
  double exit = 1;
  std::size_t shown = 0;
  int chunk = kWholeRegion;
};

// Where a piece's surface meets the segment: the fraction along it, the point in the region's
// frame, and the block named when not the one nearest in x and y.
struct PieceHit {
  double t = 0;
  glm::dvec3 point{0.0};
  std::optional<int> block{};
};

// The piece of `shown` from low to high (region frame), when the segment passes through its box.
void AddPiece(std::vector<Piece>& pieces, std::size_t shown, int chunk, const glm::dvec3& offset,
              const glm::dvec3& low, const glm::dvec3& high, const glm::dvec3& from,
              const glm::dvec3& to) {
  double t0 = 0, t1 = 1;
  if (ClipToBox(from, to - from, offset + low - kBoxMargin, offset + high + kBoxMargin, t0, t1))
    pieces.push_back({t0, t1, shown, chunk});
}

// The whole region's box, from its coarse mesh's lowest to its highest vertex.
void AddRegion(std::vector<Piece>& pieces, std::span<const ShownRegion> regions,
               const WorldFrame& frame, std::size_t k, const glm::dvec3& from,
               const glm::dvec3& to) {
  const CoarseRegion& coarse = *regions[k].coarse;
  if (coarse.heldQuads == 0) return;
  const double half = kRegionSize / 2;
  AddPiece(pieces, k, kWholeRegion, RegionOffset(frame, regions[k].region),
           {-half, -half, coarse.lowestZ}, {half, half, coarse.highestZ}, from, to);
}

// The nearest hit over the pieces, nearest box first, until the next box begins beyond the best
// hit; at the same distance, the region given first. `cast` meets one piece.
template <typename Cast>
std::optional<WorldHit> Nearest(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                std::vector<Piece> pieces, const Cast& cast) {
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    return a.enter < b.enter || (a.enter == b.enter && a.shown < b.shown);
  });
  const double half = kRegionSize / 2;
  std::optional<WorldHit> best;
  for (const Piece& piece : pieces) {
    if (best && piece.enter > best->t) break;
    const std::optional<PieceHit> hit = cast(piece);
    if (!hit || (best && (hit->t > best->t || (hit->t == best->t && piece.shown > best->shown))))
      continue;
    const int i = NearestBlock(hit->point.x + half), j = NearestBlock(half - hit->point.y);
    best =
        WorldHit{piece.shown, hit->t, hit->point + RegionOffset(frame, regions[piece.shown].region),
                 hit->block.value_or(i * kBlocksPerSide + j)};
  }
  return best;
}

// The coarse ground of a region met by the segment from `from` to `to` (region frame).
std::optional<PieceHit> CastCoarse(const CoarseRegion& coarse, const glm::dvec3& from,
                                   const glm::dvec3& to) {
  const std::optional<GroundHit> hit = CoarseSurface(coarse).Cast(from, to);
  if (!hit) return std::nullopt;
  return PieceHit{hit->t, hit->point};
}

// A chunk mesh's ground, surface and skirts, each quad as the view draws it: (0, 1, 2), (0, 2,
// 3). At level 0 its quads are the region view's, and the block named is the region view's: the
// hit quad's corner nearest in space, its heights drawn x heightScale.
std::optional<PieceHit> CastChunk(const ChunkMesh& mesh, const glm::dvec3& from,
                                  const glm::dvec3& to, double heightScale) {
  std::optional<PieceHit> best;
  std::size_t bestQuad = 0;
  const auto at = [&](std::size_t k) {
    const TMeshVertex& v = mesh.ground[k];
    return glm::dvec3(v.x, v.y, v.z);
  };
  for (std::size_t quad = 0; quad + 4 <= mesh.ground.size(); quad += 4) {
    for (const std::size_t second : {quad + 1, quad + 2}) {
      const std::optional<double> t =
          SegmentHitsTriangle(from, to, at(quad), at(second), at(second + 1));
      if (t && (!best || *t < best->t)) {
        best = PieceHit{*t, from + *t * (to - from)};
        bestQuad = quad;
      }
    }
  }
  if (best && mesh.level == 0) {
    const double half = kRegionSize / 2;
    double nearest = INFINITY;
    for (std::size_t k = bestQuad; k < bestQuad + 4; ++k) {
      const glm::dvec3 offset = (at(k) - best->point) * glm::dvec3(1, 1, heightScale);
      if (glm::dot(offset, offset) >= nearest) continue;
      nearest = glm::dot(offset, offset);
      best->block = NearestBlock(at(k).x + half) * kBlocksPerSide + NearestBlock(half - at(k).y);
    }
  }
  return best;
}

}  // namespace

std::optional<WorldHit> CastOverWorld(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                      const glm::dvec3& from, const glm::dvec3& to) {
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k < regions.size(); ++k)
    AddRegion(pieces, regions, frame, k, from, to);
  return Nearest(regions, frame, std::move(pieces), [&](const Piece& piece) {
    const glm::dvec3 offset = RegionOffset(frame, regions[piece.shown].region);
    return CastCoarse(*regions[piece.shown].coarse, from - offset, to - offset);
  });
}

std::optional<WorldHit> CastOverDrawn(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                      const glm::dvec3& from, const glm::dvec3& to,
                                      std::span<const SquareInChunks> inChunks,
                                      const GridAtHand& gridOf, double heightScale) {
  // Each region drawn in chunks as its chunks, the others whole.
  std::vector<const SquareInChunks*> drawnAs(regions.size(), nullptr);
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k < regions.size(); ++k) {
    const glm::dvec3 offset = RegionOffset(frame, regions[k].region);
    for (const SquareInChunks& square : inChunks) {
      if (square.offset == offset) drawnAs[k] = &square;
    }
    const CoarseRegion& coarse = *regions[k].coarse;
    if (!drawnAs[k] || coarse.heldQuads == 0) {
      AddRegion(pieces, regions, frame, k, from, to);
      continue;
    }
    for (int chunk = 0; chunk < kChunksPerRegion; ++chunk) {
      const ChunkPlace place = PlaceOfChunk(chunk);
      const double side = kChunkBlocks * kBlockSize, half = kRegionSize / 2;
      const glm::dvec3 low(-half + place.firstX * kBlockSize,
                           half - place.firstY * kBlockSize - side, coarse.lowestBlockZ);
      AddPiece(pieces, k, chunk, offset, low, {low.x + side, low.y + side, coarse.highestBlockZ},
               from, to);
    }
  }
  return Nearest(regions, frame, std::move(pieces), [&](const Piece& piece) {
    const ShownRegion& region = regions[piece.shown];
    const glm::dvec3 offset = RegionOffset(frame, region.region);
    if (piece.chunk == kWholeRegion) return CastCoarse(*region.coarse, from - offset, to - offset);
    // Only the part of the segment inside the chunk's box, so that a hit elsewhere in the
    // region does not hide this chunk's.
    const glm::dvec3 d = to - from;
    const glm::dvec3 a = from + piece.enter * d - offset, b = from + piece.exit * d - offset;
    const SquareInChunks& square = *drawnAs[piece.shown];
    const int level = square.levels[static_cast<std::size_t>(piece.chunk)];
    std::optional<PieceHit> hit;
    std::shared_ptr<const CachedGrid> grid;
    if (level != kStandIn) grid = gridOf(square.path);
    if (grid && grid->identity && grid->identity == square.identity) {
      hit = CastChunk(BuildChunkMesh(grid->state, grid->storedBlocks, piece.chunk, level, {}), a, b,
                      heightScale);
    } else {
      // Its part of the coarse mesh, or, when the file is no longer the one drawn, the coarse
      // mesh that stands for it.
      hit = CastCoarse(*region.coarse, a, b);
    }
    if (hit) hit->t = piece.enter + hit->t * (piece.exit - piece.enter);
    return hit;
  });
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
