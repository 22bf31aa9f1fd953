#include "world/merged_tile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geodata/mesh_builder.h"
#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_fixtures.h"
#include "world/world_frame.h"

namespace {

constexpr int kN = kTileVerticesPerSide;
constexpr float kLightHeight = 100000;
constexpr float kAmbient = 0.2f;

CoarseRegion Summary(const ReadRegion& read) {
  return BuildCoarseRegion(*read.state, read.storedBlocks);
}

// A region of flat blocks, or one rising `rise` units a block along x.
CoarseRegion Ramp(int rise) {
  GeodataBytes bytes;
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j)
      bytes.Flat(rise * i, -100);
  }
  return Summary(ReadBytes(bytes.Take()));
}

TileSquares FourOf(const CoarseRegion* a, const CoarseRegion* b, const CoarseRegion* c,
                   const CoarseRegion* d, int k = 1) {
  TileSquares tile;
  tile.squaresPerSide = 2;
  tile.squares = {a, b, c, d};
  tile.exaggeration = k;
  tile.lightHeight = kLightHeight;
  tile.ambient = kAmbient;
  return tile;
}

const TMeshVertex& Vertex(const MergedTile& tile, int a, int b, bool water = false) {
  return tile.vertices[static_cast<std::size_t>((water ? kN * kN : 0) + a * kN + b)];
}

}  // namespace

// Squares 20..21 x 18..19 merged: tile vertex (a, b) is vertex (i, j) of square (column, row),
// every 2nd, a shared line taken from the earlier square, standing where that square's stands.
TEST(MergedTile, TakesEveryMthVertexOfItsSquaresWhereTheyStand) {
  const RegionNumbers regions[] = {{20, 18}, {20, 19}, {21, 18}, {21, 19}};
  const WorldFrame frame = FrameAround(regions);
  std::vector<CoarseRegion> summaries;
  glm::dvec3 centre(0);
  for (const RegionNumbers region : regions) {
    summaries.push_back(Summary(ReadWorldRegion(region)));
    centre += RegionOffset(frame, region) / 4.0;
  }
  // squares[column * 2 + row]: row 0 at the tile's largest y, the smaller region y.
  const MergedTile tile =
      BuildMergedTile(FourOf(&summaries[0], &summaries[1], &summaries[2], &summaries[3]));
  ASSERT_EQ(tile.vertices.size(), std::size_t(2 * kN * kN + 4 * kN));
  const struct {
    int line, square, vertex;
  } lines[] = {{0, 0, 0}, {1, 0, 2}, {31, 0, 62}, {32, 0, 64}, {33, 1, 2}, {64, 1, 64}};
  for (const auto& x : lines) {
    for (const auto& y : lines) {
      SCOPED_TRACE(testing::Message() << "vertex " << x.line << ", " << y.line);
      const std::size_t square = static_cast<std::size_t>(x.square * 2 + y.square);
      for (const bool water : {false, true}) {
        const std::vector<TMeshVertex> own = CoarseVertices(summaries[square], water);
        const TMeshVertex& want = own[static_cast<std::size_t>(x.vertex * kN + y.vertex)];
        const TMeshVertex& got = Vertex(tile, x.line, y.line, water);
        const glm::dvec3 placed =
            glm::dvec3(want.x, want.y, want.z) + RegionOffset(frame, regions[square]) - centre;
        EXPECT_EQ(got.x, placed.x);
        EXPECT_EQ(got.y, placed.y);
        EXPECT_EQ(got.z, placed.z);
        EXPECT_EQ(got.nx, want.nx);
        EXPECT_EQ(got.ny, want.ny);
        EXPECT_EQ(got.nz, want.nz);
      }
    }
  }
  // Every quad is held: at each level, ground and water where it shows; no skirts without floors.
  for (std::size_t level = 0; level < tile.levels.size(); ++level) {
    const int quads = (kN - 1) / kTileStrides[level];
    EXPECT_EQ(tile.levels[level].triangles - tile.levels[level].waterTriangles, 2 * quads * quads);
  }
}

// Lit as the region view lights a square: colour x (0.2 + N.L), N and L as drawn with heights
// x k. Under a square's light, on a ramp rising 8 units a block, N.L = 1 / |(-8k / 128, 0, 1)|;
// at a corner of flat ground the light stands (100000 - z) k up and 16384 * sqrt(2) aside.
TEST(MergedTile, ColoursAreLitAsTheSquaresAreLitAtTheirDrawnSlope) {
  const CoarseRegion ramp = Ramp(8), flat = Ramp(0);
  ASSERT_EQ(ramp.minHeight, 0);
  for (const int k : {1, 4, 16}) {
    SCOPED_TRACE(testing::Message() << "k = " << k);
    const MergedTile sloped = BuildMergedTile(FourOf(&ramp, &ramp, &ramp, &ramp, k));
    const MergedTile level = BuildMergedTile(FourOf(&flat, &flat, &flat, &flat, k));
    const double underLight = kAmbient + 1 / std::hypot(8.0 * k / kBlockSize, 1.0);
    // The flat ground stands at 0 and its water at -100.
    const auto atCorner = [&](double z) {
      const double vertical = (kLightHeight - z) * k;
      return kAmbient + vertical / std::hypot(vertical, 16384 * std::sqrt(2.0));
    };
    const struct {
      const TMeshVertex& got;
      const TColour& colour;
      double light;
    } cases[] = {
        {Vertex(sloped, 16, 16), kLandGreen, underLight},  // square (0, 0)'s centre
        {Vertex(sloped, 48, 16), kLandGreen, underLight},  // square (1, 0)'s
        {Vertex(level, 0, 0), kLandGreen, atCorner(0)},
        {Vertex(level, 0, 0, true), kWaterColour, atCorner(-100)},
    };
    for (const auto& c : cases) {
      EXPECT_NEAR(c.got.r, std::min(1.0, c.colour.r * c.light), 1e-5);
      EXPECT_NEAR(c.got.g, std::min(1.0, c.colour.g * c.light), 1e-5);
      EXPECT_NEAR(c.got.b, std::min(1.0, c.colour.b * c.light), 1e-5);
    }
  }
}

// A square missing from the tile leaves a hole: none of its quads is drawn. Skirts hang only
// along a side with a floor, down to it.
TEST(MergedTile, AMissingSquareLeavesAHoleAndSkirtsHangOnlyToTheirFloors) {
  const CoarseRegion here = Summary(ReadWorldRegion({20, 18}));
  TileSquares squares = FourOf(&here, &here, &here, nullptr);
  squares.floors.firstX = -500;
  const MergedTile tile = BuildMergedTile(squares);
  const MergedTile::Level& finest = tile.levels[0];
  // Three squares of 32 x 32 quads, and 64 skirt quads along side a = 0.
  EXPECT_EQ(finest.triangles - finest.waterTriangles, 2 * 3 * 32 * 32 + 2 * 64);
  for (std::size_t k = 0; k < tile.indices.size(); ++k) {
    const int vertex = tile.indices[k] % (kN * kN);
    if (tile.indices[k] >= 2 * kN * kN) continue;  // a skirt's bottom
    EXPECT_FALSE(vertex / kN > 32 && vertex % kN > 32) << "index " << k;
  }
  for (int b = 0; b < kN; ++b) {
    const TMeshVertex& bottom = tile.vertices[static_cast<std::size_t>(2 * kN * kN + b)];
    EXPECT_EQ(bottom.z, std::min(Vertex(tile, 0, b).z, -500.0f));
    EXPECT_EQ(bottom.x, Vertex(tile, 0, b).x);
    EXPECT_EQ(bottom.y, Vertex(tile, 0, b).y);
  }
}
