/*
 * Builds region grids in memory and checks the vertices the mesh builder makes from them:
 * positions, colours, facet normals, and the agreement between its ways of building. A block (i,
 * j) lies at i * kBlocksPerSide + j, with X growing along i and Y along j, and the mesh holds four
 * vertices per quad in the same order. Mesh positions are relative to the region's centre and
 * MinHeight, and mesh y runs against the grid's Y. Two tests on a random grid compare one build
 * route with another byte for byte.
 */
#include "geodata/mesh_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

namespace {

// A grid as a file of 65536 flat blocks of height 0 and water level 0 leaves it for the region
// (regionX, regionY).
std::unique_ptr<GeodataState> MakeRegion(int regionX, int regionY) {
  // Heights, water levels, types and MinHeight keep the defaults of GeodataState, so a test that
  // needs other values sets them on the returned grid.
  auto state = std::make_unique<GeodataState>();
  // Region 20_18 has its origin at (0, 0); region 25_30 gives OriginX = 5 * 32768 = 163840 and
  // OriginY = 12 * 32768 = 393216.
  state->OriginX = static_cast<float>((regionX - 20) * 32768);
  state->OriginY = static_cast<float>((regionY - 18) * 32768);
  // Half the region's side of 32768. The last block starts at 255 * 128 = 32640, so the blocks do
  // not lie evenly about this centre.
  state->CenterX = state->OriginX + 16384.0f;
  state->CenterY = state->OriginY + 16384.0f;
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j) {
      TBlockRecord& block = state->BlockGrid[i * kBlocksPerSide + j];
      block.X = state->OriginX + static_cast<float>(128 * i);
      block.Y = state->OriginY + static_cast<float>(128 * j);
    }
  }
  return state;
}

TBlockRecord& BlockAt(GeodataState& state, int i, int j) {
  return state.BlockGrid[i * kBlocksPerSide + j];
}

// Quads are numbered along j first, four vertices each: quad (1, 0) starts at vertex 4 * 255 =
// 1020. The reference is valid only as long as the mesh is.
const TMeshVertex& Corner(const std::vector<TMeshVertex>& mesh, int i, int j, int corner) {
  return mesh[4 * (i * kTerrainQuadsPerSide + j) + corner];
}

TColour ColourOf(const TMeshVertex& v) {
  return {v.r, v.g, v.b, v.a};
}

// EXPECT_FLOAT_EQ allows a few units of rounding and takes -0 as equal to 0, so the sign of a zero
// component does not matter here.
void ExpectNormal(const TMeshVertex& v, float nx, float ny, float nz) {
  EXPECT_FLOAT_EQ(v.nx, nx);
  EXPECT_FLOAT_EQ(v.ny, ny);
  EXPECT_FLOAT_EQ(v.nz, nz);
}

// The block offsets of a quad's corners, in vertex order.
constexpr int kCornerDi[4] = {0, 1, 1, 0};
// Read together with kCornerDi this walks round the quad: (i, j), (i+1, j), (i+1, j+1), (i, j+1).
constexpr int kCornerDj[4] = {0, 0, 1, 1};

// Region 25_30 with heights and water levels that differ from block to block.
class TerrainMeshTest : public ::testing::Test {
 protected:
  // The factors differ in size and sign, so swapped indices show: block (1, 0) has height 7, block
  // (0, 1) has -3.
  static float HeightOf(int i, int j) { return static_cast<float>(7 * i - 3 * j); }
  static float WaterOf(int i, int j) { return static_cast<float>(-(i + j)); }

  void SetUp() override {
    state_ = MakeRegion(25, 30);
    for (int i = 0; i < kBlocksPerSide; ++i) {
      for (int j = 0; j < kBlocksPerSide; ++j) {
        BlockAt(*state_, i, j).Height = HeightOf(i, j);
        BlockAt(*state_, i, j).WaterLevel = WaterOf(i, j);
      }
    }
    // The builder measures z from the MinHeight it finds in the state, so a grid filled by hand
    // has to set it by hand too.
    state_->MinHeight = HeightOf(0, 255);  // -765, the lowest height
  }

  std::unique_ptr<GeodataState> state_;
};

TEST_F(TerrainMeshTest, CornersComeFromTheFourBlocksInQuadOrder) {
  const std::vector<TMeshVertex> ground = BuildTerrainMesh(*state_, false);
  const std::vector<TMeshVertex> water = BuildTerrainMesh(*state_, true);
  // 256 blocks a side span 255 quads a side, and 255 * 255 * 4 = 260100.
  ASSERT_EQ(ground.size(), 260100u);
  ASSERT_EQ(water.size(), 260100u);

  // The grid's corners, neighbours along each axis, and the mirrored pair (7, 200) and (200, 7),
  // where mixed-up indices would pick another block.
  const struct {
    int i, j;
  } quads[] = {{0, 0}, {0, 1}, {1, 0}, {7, 200}, {200, 7}, {254, 0}, {0, 254}, {254, 254}};
  for (const auto& q : quads) {
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(testing::Message() << "quad (" << q.i << ", " << q.j << ") corner " << k);
      const int bi = q.i + kCornerDi[k], bj = q.j + kCornerDj[k];
      // The origin cancels against the centre, so the same numbers hold for every region. Y is
      // mirrored: bj = 0 lands at 16384 and bj = 255 at -16256.
      const float x = static_cast<float>(128 * bi - 16384);
      const float y = static_cast<float>(16384 - 128 * bj);
      const TMeshVertex& g = Corner(ground, q.i, q.j, k);
      const TMeshVertex& w = Corner(water, q.i, q.j, k);
      EXPECT_EQ(g.x, x);
      EXPECT_EQ(g.y, y);
      // Subtracting a MinHeight of -765 lifts everything by 765. Water takes the same offset,
      // which keeps the two meshes in register.
      EXPECT_EQ(g.z, HeightOf(bi, bj) + 765.0f);
      EXPECT_EQ(w.x, x);
      EXPECT_EQ(w.y, y);
      EXPECT_EQ(w.z, WaterOf(bi, bj) + 765.0f);
      EXPECT_EQ(g.s, 0.0f);
      EXPECT_EQ(g.t, 0.0f);
    }
  }
}

TEST_F(TerrainMeshTest, SpansTheRegionCentredAboveMinHeight) {
  BlockAt(*state_, 100, 100).WaterLevel = -1000;  // below MinHeight
  const std::vector<TMeshVertex> ground = BuildTerrainMesh(*state_, false);
  const std::vector<TMeshVertex> water = BuildTerrainMesh(*state_, true);

  const auto [minX, maxX] =
      std::minmax_element(ground.begin(), ground.end(), [](auto& a, auto& b) { return a.x < b.x; });
  const auto [minY, maxY] =
      std::minmax_element(ground.begin(), ground.end(), [](auto& a, auto& b) { return a.y < b.y; });
  const auto minZ =
      std::min_element(ground.begin(), ground.end(), [](auto& a, auto& b) { return a.z < b.z; });
  EXPECT_EQ(minX->x, -16384.0f);
  EXPECT_EQ(maxX->x, 16256.0f);
  EXPECT_EQ(minY->y, -16256.0f);
  EXPECT_EQ(maxY->y, 16384.0f);
  EXPECT_EQ(minZ->z, 0.0f);

  const auto minWaterZ =
      std::min_element(water.begin(), water.end(), [](auto& a, auto& b) { return a.z < b.z; });
  // -1000 + 765 = -235: water is placed by the ground's lowest height and may lie below z = 0; it
  // is not clamped.
  EXPECT_EQ(minWaterZ->z, -235.0f);
  // Every water vertex carries the water colour, whatever the heights.
  EXPECT_TRUE(
      std::all_of(water.begin(), water.end(), [](auto& v) { return ColourOf(v) == kWaterColour; }));
}

TEST(MakeBlockVertexTest, ColourFollowsBlockTypeAndWaterLevel) {
  // Only type 0 compares height with water level. Type 0x0040 stays brown and the higher types
  // stay yellow even where the height is below the water.
  const struct {
    std::uint16_t type;
    float height, waterLevel;
    TColour ground;
  } cases[] = {
      {0x0000, 10, 5, kLandGreen},  {0x0000, 5, 5, kWaterColour},  // equal counts as submerged
      {0x0000, 4, 5, kWaterColour}, {0x0000, -1, -2, kLandGreen}, {0x0040, 10, 5, kBrown},
      {0x0040, -5, 5, kBrown},      {0x0041, 10, 5, kYellow},     {0x0041, -5, 5, kYellow},
      {0x01FF, 0, 0, kYellow},      {0x0100, -7, 9, kYellow},
  };
  const auto state = MakeRegion(20, 18);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "type " << c.type << " height " << c.height << " water " << c.waterLevel);
    TBlockRecord block;
    block.BlockType = c.type;
    block.Height = c.height;
    block.WaterLevel = c.waterLevel;
    EXPECT_EQ(ColourOf(MakeBlockVertex(*state, block, false)), c.ground);
    EXPECT_EQ(ColourOf(MakeBlockVertex(*state, block, true)), kWaterColour);
  }
}

TEST(TerrainMeshFlatTest, RegionAtHeightZeroIsWaterColouredAndFacesUp) {
  const auto state = MakeRegion(20, 18);
  const std::vector<TMeshVertex> ground = BuildTerrainMesh(*state, false);
  // ASSERT rather than EXPECT: a wrong build would otherwise report up to 260100 vertices one by
  // one.
  for (const TMeshVertex& v : ground) {
    ASSERT_EQ(ColourOf(v), kWaterColour);
    ASSERT_EQ(v.z, 0.0f);
    ASSERT_EQ(v.nx, 0.0f);
    ASSERT_EQ(v.ny, 0.0f);
    ASSERT_EQ(v.nz, 1.0f);
  }
}

TEST(TerrainMeshNormalTest, FacetNormalFollowsTheFirstThreeCorners) {
  // Heights at the blocks (i, j), (i+1, j), (i+1, j+1); the fourth corner does not count.
  const struct {
    float z0, z1, z2;
  } cases[] = {{0, 0, 0}, {0, 128, 0}, {300, 44, -20}, {-50, 0, 70}, {5, 5, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "heights " << c.z0 << ", " << c.z1 << ", " << c.z2);
    // MinHeight stays 0 even in the cases with negative heights; a shift common to all corners
    // cancels in the differences that make the normal.
    auto state = MakeRegion(22, 19);
    BlockAt(*state, 10, 20).Height = c.z0;
    BlockAt(*state, 11, 20).Height = c.z1;
    BlockAt(*state, 11, 21).Height = c.z2;
    BlockAt(*state, 10, 21).Height = 999;
    const std::vector<TMeshVertex> ground = BuildTerrainMesh(*state, false);

    // The edges are (128, 0, z1 - z0) and (0, -128, z2 - z1). Their cross product, turned upwards
    // and divided by 128, is (z0 - z1, z2 - z1, 128). Heights 300, 44, -20 give (256, -64, 128)
    // before scaling to length 1.
    const double dx = c.z0 - c.z1, dy = c.z2 - c.z1, dz = 128;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    for (int k = 0; k < 4; ++k) {
      const TMeshVertex& v = Corner(ground, 10, 20, k);
      EXPECT_NEAR(v.nx, dx / length, 1e-6);
      EXPECT_NEAR(v.ny, dy / length, 1e-6);
      EXPECT_NEAR(v.nz, dz / length, 1e-6);
    }
  }
}

TEST(TerrainMeshNormalTest, SecondCornerRaisedGivesMinusOneMinusOneOne) {
  auto state = MakeRegion(22, 19);
  // Both height differences become 0 - 128 = -128 against an upward part of 128, hence (-1, -1, 1)
  // divided by the root of 3.
  BlockAt(*state, 3, 4).Height = 128;  // second corner of quad (2, 4)
  const std::vector<TMeshVertex> ground = BuildTerrainMesh(*state, false);
  const float third = 1.0f / std::sqrt(3.0f);
  for (int k = 0; k < 4; ++k)
    ExpectNormal(Corner(ground, 2, 4, k), -third, -third, third);
}

TEST(TerrainMeshNormalTest, DegenerateQuadsFaceUpInsteadOfDividingByZero) {
  // A grid no file has written: every corner lies at the same point.
  const auto unwritten = std::make_unique<GeodataState>();
  for (bool water : {false, true}) {
    const std::vector<TMeshVertex> mesh = BuildTerrainMesh(*unwritten, water);
    for (const TMeshVertex& v : mesh) {
      ASSERT_EQ(v.nx, 0.0f);
      ASSERT_EQ(v.ny, 0.0f);
      ASSERT_EQ(v.nz, 1.0f);
    }
  }
  // A quad squashed to a line: its first two corners coincide.
  std::vector<TMeshVertex> line(4);
  // The corners are (5, 0), (5, 0), (5, 100), (5, 100), so the first edge has no length and the
  // cross product is zero. The upward fallback must be the same for both windings, not negated by
  // one of them.
  AddQuad(std::span<TMeshVertex, 4>(line.data(), 4), 5, 0, 5, 100, 3, 3, 3, 3, kBlue, kBlue, kBlue,
          kBlue);
  for (Winding winding : {Winding::Clockwise, Winding::CounterClockwise}) {
    ComputeFacetNormals(line, winding);
    for (const TMeshVertex& v : line)
      ExpectNormal(v, 0, 0, 1);
  }
}

// A whole region, then a shorter second file of another region over its first blocks, with
// random heights and types.
std::unique_ptr<GeodataState> MakeRandomRegionWithSeam() {
  auto state = MakeRegion(23, 21);
  const auto second = MakeRegion(11, 25);
  // The fixed seed gives the same grid on each call within a build, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> level(-32768, 32767);
  std::uniform_int_distribution<int> type(0, 0x1FF);
  for (int k = 0; k < kBlockCount; ++k) {
    TBlockRecord& block = state->BlockGrid[k];
    // 30000 = 117 * 256 + 48, so the seam falls inside column 117 and quads there join blocks of
    // two distant regions.
    if (k < 30000) {
      block.X = second->BlockGrid[k].X;
      block.Y = second->BlockGrid[k].Y;
    }
    block.Height = static_cast<float>(level(random));
    block.WaterLevel = static_cast<float>(level(random));
    const int t = type(random);
    // Values below 0x40 become type 0, about one block in eight, so the branch that compares
    // height with water level is exercised as well.
    block.BlockType = static_cast<std::uint16_t>(t < 0x40 ? 0 : t);
    state->MinHeight = std::min(state->MinHeight, block.Height);
  }
  // The centre belongs to the second region, as after reading a second file, so blocks left from
  // the first lie far off-centre: 12 * 32768 = 393216 in x.
  state->CenterX = second->CenterX;
  state->CenterY = second->CenterY;
  return state;
}

// The one-pass build must match quad-by-quad building followed by the separate normal step bit
// for bit, across the seam between the two files too.
TEST(TerrainMeshOnePassTest, MatchesAddBlockQuadThenFacetNormals) {
  const auto state = MakeRandomRegionWithSeam();
  for (bool water : {false, true}) {
    SCOPED_TRACE(water ? "water" : "ground");
    std::vector<TMeshVertex> expected(kTerrainVertices);
    for (int i = 0; i < kTerrainQuadsPerSide; ++i) {
      for (int j = 0; j < kTerrainQuadsPerSide; ++j) {
        const std::size_t at = 4 * static_cast<std::size_t>(i * kTerrainQuadsPerSide + j);
        AddBlockQuad(std::span<TMeshVertex, 4>(expected.data() + at, 4), *state, i, j, water);
      }
    }
    ComputeFacetNormals(expected, Winding::Clockwise);
    const std::vector<TMeshVertex> built = BuildTerrainMesh(*state, water);
    ASSERT_EQ(built.size(), expected.size());
    // Comparing bytes is stricter than comparing floats: 0 and -0 differ. Equal NaN bits would
    // pass, though, which is why finiteness is checked separately below.
    EXPECT_EQ(std::memcmp(built.data(), expected.data(), built.size() * sizeof(TMeshVertex)), 0);
    EXPECT_TRUE(std::all_of(built.begin(), built.end(), [](auto& v) {
      return std::isfinite(v.nx) && std::isfinite(v.ny) && std::isfinite(v.nz);
    }));
  }
}

// Slice after slice from quad 0, the last one partial: slices start anywhere in a row of quads
// and cross into the next, and each must give the whole mesh's vertices bit for bit.
TEST(TerrainMeshSliceTest, SlicesOfAnySizeGiveTheWholeMesh) {
  const auto state = MakeRandomRegionWithSeam();
  for (bool water : {false, true}) {
    const std::vector<TMeshVertex> whole = BuildTerrainMesh(*state, water);
    // A row holds 255 quads, so 254 and 256 shift the slice start by one quad per row. 1000 leaves
    // a last slice of 25 quads, and kTerrainQuads - 1 leaves one of a single quad.
    for (const int sliceQuads : {1, 7, 254, 255, 256, 1000, kTerrainQuads - 1}) {
      SCOPED_TRACE(testing::Message()
                   << (water ? "water" : "ground") << ", slices of " << sliceQuads << " quads");
      std::vector<TMeshVertex> sliced(kTerrainVertices);
      for (int first = 0; first < kTerrainQuads; first += sliceQuads) {
        const int quads = std::min(sliceQuads, kTerrainQuads - first);
        BuildTerrainQuads(
            *state, water, first,
            std::span(sliced.data() + 4 * first, 4 * static_cast<std::size_t>(quads)));
      }
      EXPECT_EQ(std::memcmp(sliced.data(), whole.data(), whole.size() * sizeof(TMeshVertex)), 0);
    }
  }
}

TEST(PlaceholderSquareTest, GreenToBlueSquareFacingUp) {
  const std::vector<TMeshVertex> square = MakePlaceholderSquare();
  ASSERT_EQ(square.size(), 4u);
  const struct {
    float x, y;
    TColour colour;
  } corners[] = {{-16384, -16384, kLandGreen},
                 {16384, -16384, kLandGreen},
                 {16384, 16384, kBlue},
                 {-16384, 16384, kBlue}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(square[k].x, corners[k].x);
    EXPECT_EQ(square[k].y, corners[k].y);
    EXPECT_EQ(square[k].z, 0.0f);
    EXPECT_EQ(ColourOf(square[k]), corners[k].colour);
    EXPECT_EQ(square[k].s, 0.0f);
    EXPECT_EQ(square[k].t, 0.0f);
    ExpectNormal(square[k], 0, 0, 1);
  }
  // It runs counter-clockwise seen from above: the other choice would turn it face down.
  std::vector<TMeshVertex> flipped = square;
  // Only the normals are recomputed; the corner order stays, so reading it as clockwise must turn
  // the normal over.
  ComputeFacetNormals(flipped, Winding::Clockwise);
  ExpectNormal(flipped[0], 0, 0, -1);
}

TEST(AddQuadTest, CornersHeightsAndColoursInArgumentOrder) {
  std::vector<TMeshVertex> quad(4);
  // The first four numbers are two opposite corners, (1, 2) and (3, 4); the heights and colours
  // then follow the walk (1, 2), (3, 2), (3, 4), (1, 4).
  AddQuad(std::span<TMeshVertex, 4>(quad.data(), 4), 1, 2, 3, 4, 10, 20, 30, 40, kWaterColour,
          kLandGreen, kBrown, kYellow);
  const float expected[4][3] = {{1, 2, 10}, {3, 2, 20}, {3, 4, 30}, {1, 4, 40}};
  const TColour colours[4] = {kWaterColour, kLandGreen, kBrown, kYellow};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(quad[k].x, expected[k][0]);
    EXPECT_EQ(quad[k].y, expected[k][1]);
    EXPECT_EQ(quad[k].z, expected[k][2]);
    EXPECT_EQ(ColourOf(quad[k]), colours[k]);
  }
}

}  // namespace
