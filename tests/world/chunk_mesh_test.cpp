#include "world/chunk_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <glm/common.hpp>

#include "geodata/mesh_builder.h"
#include "geodata/terrain_ray.h"
#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_fixtures.h"

namespace {

// Rough ground and water, different from block to block, below zero in places, raised by lift;
// `blocks` of them.
ReadRegion RoughRegion(std::uint32_t seed, int blocks = kBlockCount, int lift = 0) {
  GeodataBytes bytes;
  for (int k = 0; k < blocks; ++k) {
    const std::uint32_t noise = (static_cast<std::uint32_t>(k) + seed * 7919u) * 2654435761u;
    const int height = static_cast<int>(noise >> 22) - 300 + (k / 256 % 50) * 9 + lift;
    bytes.Flat(height, lift + 40 + static_cast<int>(noise >> 27));
  }
  return ReadBytes(bytes.Take());
}

glm::dvec3 Position(const TMeshVertex& v) {
  return {v.x, v.y, v.z};
}

struct Triangle {
  glm::dvec3 a, b, c;
  glm::dvec3 low, high;  // the box around it
};

// Quads first .. last-1 of a mesh as OpenGL splits them, moved by offset.
std::vector<Triangle> Triangles(const std::vector<TMeshVertex>& mesh, int first, int last,
                                glm::dvec3 offset = glm::dvec3(0.0)) {
  std::vector<Triangle> triangles;
  const auto add = [&](glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) {
    triangles.push_back({a, b, c, glm::min(a, glm::min(b, c)), glm::max(a, glm::max(b, c))});
  };
  for (int quad = first; quad < last; ++quad) {
    const auto at = [&](int k) { return Position(mesh[std::size_t(4 * quad + k)]) + offset; };
    add(at(0), at(1), at(2));
    add(at(0), at(2), at(3));
  }
  return triangles;
}

bool Hits(const std::vector<Triangle>& triangles, const glm::dvec3& from, const glm::dvec3& to) {
  const glm::dvec3 low = glm::min(from, to), high = glm::max(from, to);
  return std::any_of(triangles.begin(), triangles.end(), [&](const Triangle& t) {
    const bool apart = t.high.x < low.x - 1 || t.low.x > high.x + 1 || t.high.y < low.y - 1 ||
                       t.low.y > high.y + 1;
    return !apart && SegmentHitsTriangle(from, to, t.a, t.b, t.c).has_value();
  });
}

// The z of the surface straight below (x, y), by a vertical cast.
std::optional<double> SurfaceZ(const std::vector<Triangle>& surface, double x, double y) {
  const glm::dvec3 from(x, y, 1e6), to(x, y, -1e6);
  std::optional<double> z;
  for (const Triangle& t : surface) {
    if (x < t.low.x - 1 || x > t.high.x + 1 || y < t.low.y - 1 || y > t.high.y + 1) continue;
    if (const auto hit = SegmentHitsTriangle(from, to, t.a, t.b, t.c))
      z = std::max(z.value_or(-1e9), from.z + *hit * (to.z - from.z));
  }
  return z;
}

double LatticeX(int p) {
  return -kBlocksPerSide * kBlockSize / 2.0 + p * kBlockSize;
}
double LatticeY(int q) {
  return kBlocksPerSide * kBlockSize / 2.0 - q * kBlockSize;
}

TEST(ChunkMesh, FullResolutionIsTheRegionViewsQuadsAtTheirOwnHeightReachingTheFarEdge) {
  const ReadRegion read = RoughRegion(1);
  const GeodataState& state = *read.state;
  ASSERT_LT(state.MinHeight, 0);
  const std::vector<TMeshVertex> region[] = {BuildTerrainMesh(state, false),
                                             BuildTerrainMesh(state, true)};
  for (const int chunk : {0, 6, 15}) {
    const ChunkMesh mesh =
        BuildChunkMesh(state, read.storedBlocks, chunk, 0, BorderFloors::All(-1000));
    ASSERT_EQ(mesh.surfaceQuads, kChunkBlocks * kChunkBlocks);
    const ChunkPlace place = PlaceOfChunk(chunk);
    for (const bool water : {false, true}) {
      const std::vector<TMeshVertex>& built = water ? mesh.water : mesh.ground;
      for (int quad = 0; quad < mesh.surfaceQuads; ++quad) {
        const int p = place.firstX + quad / kChunkBlocks, q = place.firstY + quad % kChunkBlocks;
        for (int k = 0; k < 4; ++k) {
          const TMeshVertex& v = built[std::size_t(4 * quad + k)];
          const int cornerP = p + (k == 1 || k == 2), cornerQ = q + (k >= 2);
          const TBlockRecord& record =
              state.BlockGrid[std::min(cornerP, 255) * 256 + std::min(cornerQ, 255)];
          EXPECT_EQ(v.z, water ? record.WaterLevel : record.Height);
          EXPECT_EQ(v.x, LatticeX(cornerP));
          EXPECT_EQ(v.y, LatticeY(cornerQ));
          if (p == 255 || q == 255) continue;  // beyond the region view's last quad
          TMeshVertex expected = region[water][std::size_t(4 * (p * 255 + q) + k)];
          expected.z = v.z;
          EXPECT_EQ(0, std::memcmp(&v, &expected, sizeof v)) << chunk << " " << quad << " " << k;
        }
      }
    }
  }
}

TEST(ChunkMesh, EachLevelsErrorIsTheLargestDistanceFromItsSurfaceToTheFullResolutionHeights) {
  struct Case {
    ReadRegion read;
    int chunk;
    int fullQuads;  // at level 0: those whose four blocks were stored
  };
  GeodataBytes flat;
  for (int k = 0; k < kBlockCount; ++k)
    flat.Flat(-20, 15);
  Case cases[] = {{RoughRegion(2), 0, 4096},
                  {RoughRegion(2), 15, 4096},
                  // Rows 64..98 whole, and row 99 up to block (100, 76).
                  {RoughRegion(3, 100 * 256 + 77), 5, 35 * 64 + 12},
                  {ReadBytes(flat.Take()), 9, 4096}};
  for (const Case& c : cases) {
    const GeodataState& state = *c.read.state;
    const ChunkPlace place = PlaceOfChunk(c.chunk);
    const bool isFlat = &c == &cases[3];
    for (int level = 0; level < kChunkLevels; ++level) {
      const ChunkMesh mesh =
          BuildChunkMesh(state, c.read.storedBlocks, c.chunk, level, BorderFloors::All(0));
      EXPECT_EQ(mesh.errors, ComputeChunkErrors(state, c.read.storedBlocks, c.chunk));
      if (level == 0) {
        EXPECT_EQ(mesh.surfaceQuads, c.fullQuads);
      }
      // Straight down through every lattice point the level's quads cover.
      double largest = 0;
      const int step = ChunkStep(level);
      const int perSide = kChunkBlocks / step;
      for (int quad = 0; quad < mesh.surfaceQuads; ++quad) {
        const int p0 = place.firstX + quad / perSide * step;
        const int q0 = place.firstY + quad % perSide * step;
        for (const bool water : {false, true}) {
          const std::vector<Triangle> surface =
              Triangles(water ? mesh.water : mesh.ground, quad, quad + 1);
          for (int p = p0; p <= p0 + step; ++p) {
            for (int q = q0; q <= q0 + step; ++q) {
              const TBlockRecord& r = state.BlockGrid[std::min(p, 255) * 256 + std::min(q, 255)];
              const std::optional<double> z = SurfaceZ(surface, LatticeX(p), LatticeY(q));
              ASSERT_TRUE(z);
              largest = std::max(largest, std::abs(*z - (water ? r.WaterLevel : r.Height)));
            }
          }
        }
      }
      if (level == 0 || isFlat) {
        EXPECT_EQ(mesh.errors[std::size_t(level)], 0) << level;
      } else {
        EXPECT_GT(largest, 10);
        EXPECT_NEAR(mesh.errors[std::size_t(level)], largest, 1e-3 * largest) << level;
        EXPECT_GE(mesh.errors[std::size_t(level)], largest - 1e-6);
      }
    }
  }
}

// Two chunks side by side, the second moved by `offset` (a neighbouring region's).
struct Pair {
  const char* name;
  ChunkMesh first, second;
  glm::dvec3 offset;
  bool acrossX;  // their shared edge runs along x = edge, or along y = edge
  double edge;
  double alongFrom;     // where the edge begins (it is 64 blocks long)
  double towardSecond;  // 1 when the second lies at greater x or y than the edge, else -1
};

// Every line of sight from above both chunks, across their shared edge, to a point just under
// the second's surface near the edge, hits a surface or a skirt: no crack lets it through. And
// the same the other way round.
void ExpectNoCrack(const Pair& pair, bool water) {
  constexpr double kFarthestBack = 1500;
  const auto band = [&](const std::vector<TMeshVertex>& mesh, glm::dvec3 offset) {
    std::vector<Triangle> kept;
    for (const Triangle& t : Triangles(mesh, 0, int(mesh.size() / 4), offset)) {
      const double at = pair.acrossX ? t.a.x : t.a.y;
      if (std::abs(at - pair.edge) < kFarthestBack + 5 * kBlockSize) kept.push_back(t);
    }
    return kept;
  };
  const auto& firstMesh = water ? pair.first.water : pair.first.ground;
  const auto& secondMesh = water ? pair.second.water : pair.second.ground;
  std::vector<Triangle> all = band(firstMesh, {});
  const std::vector<Triangle> secondAll = band(secondMesh, pair.offset);
  all.insert(all.end(), secondAll.begin(), secondAll.end());
  const std::vector<Triangle> surfaces[] = {
      Triangles(firstMesh, 0, pair.first.surfaceQuads),
      Triangles(secondMesh, 0, pair.second.surfaceQuads, pair.offset)};
  double top = -1e9;
  for (const Triangle& t : all)
    top = std::max(top, t.high.z);
  top += 100;

  int misses = 0, casts = 0;
  for (const int under : {1, 0}) {  // from above the first to under the second, and back
    const double side = under == 1 ? pair.towardSecond : -pair.towardSecond;
    for (double along = pair.alongFrom + 5; along < pair.alongFrom + kChunkBlocks * kBlockSize;
         along += 61) {
      for (const double into : {2.0, 40.0, 300.0}) {
        const double across = pair.edge + side * into;
        const double ex = pair.acrossX ? across : along, ey = pair.acrossX ? along : across;
        const std::optional<double> surfaceZ = SurfaceZ(surfaces[under], ex, ey);
        ASSERT_TRUE(surfaceZ) << pair.name;
        for (const double depth : {0.5, 20.0, 300.0}) {
          for (const double back : {8.0, 200.0, kFarthestBack}) {
            const double start = pair.edge - side * back;
            // Slanting along the edge too, but starting beside it, not beyond its end.
            const double slant = along < pair.alongFrom + kChunkBlocks * kBlockSize / 2 ? 37 : -37;
            const glm::dvec3 to(ex, ey, *surfaceZ - depth);
            const glm::dvec3 from = pair.acrossX ? glm::dvec3(start, along + slant, top)
                                                 : glm::dvec3(along + slant, start, top);
            ++casts;
            if (!Hits(all, from, to)) ++misses;
          }
        }
      }
    }
  }
  EXPECT_GT(casts, 5000) << pair.name;
  EXPECT_EQ(misses, 0) << pair.name << (water ? " water" : " ground");
}

TEST(ChunkMesh, SkirtsCloseTheEdgeBetweenChunksOfDifferentLevelsAndBetweenRegions) {
  // The region to the east lies far lower: its edge's heights have nothing to do with ours.
  const ReadRegion here = RoughRegion(4), east = RoughRegion(5, kBlockCount, -3000);
  const float floor = std::min({here.state->MinHeight, east.state->MinHeight, 0.0f});
  const auto build = [&](const ReadRegion& read, int chunk, int level) {
    return BuildChunkMesh(*read.state, read.storedBlocks, chunk, level, BorderFloors::All(floor));
  };
  // Chunk 5 spans lattice lines 64..128 in x and y; chunk 9 follows it in x (greater x),
  // chunk 6 in y (smaller scene y). Chunk 12 is the last along x; chunk 0 of the region to the
  // east follows it.
  const Pair pairs[] = {
      {"full beside coarsest",
       build(here, 5, 0),
       build(here, 9, 2),
       {},
       true,
       LatticeX(128),
       LatticeY(128),
       1},
      {"coarsest beside full",
       build(here, 5, 2),
       build(here, 9, 0),
       {},
       true,
       LatticeX(128),
       LatticeY(128),
       1},
      {"levels 1 and 2 along y",
       build(here, 5, 1),
       build(here, 6, 2),
       {},
       false,
       LatticeY(128),
       LatticeX(64),
       -1},
      {"full beside full",
       build(here, 5, 0),
       build(here, 6, 0),
       {},
       false,
       LatticeY(128),
       LatticeX(64),
       -1},
      {"regions' border",
       build(here, 12, 0),
       build(east, 0, 1),
       {32768, 0, 0},
       true,
       LatticeX(256),
       LatticeY(64),
       1},
  };
  for (const Pair& pair : pairs) {
    ExpectNoCrack(pair, false);
    ExpectNoCrack(pair, true);
  }
}

TEST(ChunkMesh, ARegionSideThatNoRegionBordersHasNoSkirt) {
  const ReadRegion read = RoughRegion(6);
  struct Case {
    int chunk;
    BorderFloors floors;
    int skirtQuads;  // at level 0: 64 a side
  };
  const Case cases[] = {
      {0, BorderFloors::All(-5000), 256},
      {0, {std::nullopt, -5000, -5000, -5000}, 192},
      {0, {}, 128},  // its two sides inside the region remain
      {15, {-5000, std::nullopt, -5000, std::nullopt}, 128},
      {5, {}, 256},  // inside: the borders do not touch it
  };
  for (const Case& c : cases) {
    const ChunkMesh mesh = BuildChunkMesh(*read.state, read.storedBlocks, c.chunk, 0, c.floors);
    for (const auto* surface : {&mesh.ground, &mesh.water})
      EXPECT_EQ(static_cast<int>(surface->size() / 4) - mesh.surfaceQuads, c.skirtQuads) << c.chunk;
  }
}

}  // namespace
