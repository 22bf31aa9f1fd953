#include "world/coarse_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <glm/geometric.hpp>

#include "geodata/mesh_builder.h"
#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_fixtures.h"
#include "world/world_frame.h"

namespace {

const TMeshVertex& At(const std::vector<TMeshVertex>& mesh, int a, int b) {
  return mesh[a * kCoarseVerticesPerSide + b];
}

// Ground below zero, so that a height taken relative to the region's lowest would show.
ReadRegion DippingRegion() {
  GeodataBytes bytes;
  for (int k = 0; k < kBlockCount; ++k)
    bytes.Flat((k * 7 + k / 256 * 3) % 400 - 200, 50);
  return ReadBytes(bytes.Take());
}

TEST(CoarseMesh, EachVertexIsTheMeshBuildersVertexOfItsBlockAtItsOwnHeight) {
  ReadRegion reads[] = {ReadWorldRegion({20, 18}), DippingRegion()};
  ASSERT_LT(reads[1].state->MinHeight, 0);
  for (const ReadRegion& read : reads) {
    const CoarseRegion coarse = BuildCoarseRegion(*read.state, read.storedBlocks);
    EXPECT_EQ(coarse.heldQuads, kCoarseQuads);
    const std::vector<TMeshVertex> ground = CoarseVertices(coarse, false);
    const std::vector<TMeshVertex> water = CoarseVertices(coarse, true);
    ASSERT_EQ(ground.size(), std::size_t(kCoarseVertices));
    ASSERT_EQ(water.size(), std::size_t(kCoarseVertices));

    const int blocks[] = {0, 4, 8, 248, 252, 255};
    const int vertices[] = {0, 1, 2, 62, 63, 64};
    for (int x = 0; x < 6; ++x) {
      for (int y = 0; y < 6; ++y) {
        const int a = vertices[x], b = vertices[y];
        EXPECT_EQ(CoarseBlock(a), blocks[x]);
        const TBlockRecord& record = read.state->BlockGrid[blocks[x] * kBlocksPerSide + blocks[y]];
        for (const bool inWater : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << "vertex " << a << ", " << b << (inWater ? " water" : ""));
          const TMeshVertex want = MakeBlockVertex(*read.state, record, inWater);
          const TMeshVertex& got = At(inWater ? water : ground, a, b);
          EXPECT_EQ((std::array{got.r, got.g, got.b, got.a}),
                    (std::array{want.r, want.g, want.b, want.a}));
          // The last row and column stand at the square's far edge, one block further out.
          EXPECT_EQ(got.x, want.x + (a == 64 ? kBlockSize : 0));
          EXPECT_EQ(got.y, want.y - (b == 64 ? kBlockSize : 0));
          EXPECT_EQ(got.x, -16384.0f + 512.0f * float(a));
          EXPECT_EQ(got.y, 16384.0f - 512.0f * float(b));
          EXPECT_EQ(got.z, inWater ? record.WaterLevel : record.Height);
        }
      }
    }
  }
}

TEST(CoarseMesh, NormalsAreThoseOfTheSurfaceDrawn) {
  // A slope rising 3 units per block towards larger x index, and 1 per block towards larger y
  // index (scene y runs the other way): away from the edges every vertex has its plane's normal.
  GeodataBytes bytes;
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j)
      bytes.Flat(3 * i + j, -50);
  }
  const ReadRegion read = ReadBytes(bytes.Take());
  const CoarseRegion coarse = BuildCoarseRegion(*read.state, read.storedBlocks);
  const std::vector<TMeshVertex> ground = CoarseVertices(coarse, false);
  const std::vector<TMeshVertex> water = CoarseVertices(coarse, true);
  const glm::dvec3 plane = glm::normalize(glm::dvec3(-3.0 / kBlockSize, 1.0 / kBlockSize, 1));
  for (const int a : {1, 30, 62}) {
    for (const int b : {1, 17, 62}) {
      SCOPED_TRACE(testing::Message() << a << ", " << b);
      const TMeshVertex& v = At(ground, a, b);
      EXPECT_NEAR(v.nx, plane.x, 1e-6);
      EXPECT_NEAR(v.ny, plane.y, 1e-6);
      EXPECT_NEAR(v.nz, plane.z, 1e-6);
      const TMeshVertex& w = At(water, a, b);
      EXPECT_EQ((std::array{w.nx, w.ny, w.nz}), (std::array{0.0f, 0.0f, 1.0f}));
    }
  }
}

TEST(CoarseMesh, NeighbouringRegionsMeetWithoutAGap) {
  const RegionNumbers here{20, 18}, east{21, 18}, south{20, 19};
  const WorldFrame frame = FrameAround(std::vector{here, east, south});
  const CoarseRegion a = BuildCoarseRegion(*ReadWorldRegion(here).state, kBlockCount);
  const CoarseRegion b = BuildCoarseRegion(*ReadWorldRegion(east).state, kBlockCount);
  const CoarseRegion c = BuildCoarseRegion(*ReadWorldRegion(south).state, kBlockCount);
  const auto placed = [&](const CoarseRegion& coarse, RegionNumbers region, int i, int j) {
    const TMeshVertex v = At(CoarseVertices(coarse, false), i, j);
    return glm::dvec3(v.x, v.y, v.z) + RegionOffset(frame, region);
  };
  for (int k = 0; k <= kCoarseQuadsPerSide; ++k) {
    SCOPED_TRACE(k);
    const glm::dvec3 eastEdge = placed(a, here, 64, k), westEdge = placed(b, east, 0, k);
    EXPECT_EQ(eastEdge.x, westEdge.x);
    EXPECT_EQ(eastEdge.y, westEdge.y);
    const glm::dvec3 southEdge = placed(a, here, k, 64), northEdge = placed(c, south, k, 0);
    EXPECT_EQ(southEdge.x, northEdge.x);
    EXPECT_EQ(southEdge.y, northEdge.y);
    // The generated terrain runs on: block 255 and the neighbour's block 0 differ by a step.
    EXPECT_NEAR(eastEdge.z, westEdge.z, 200);
  }
}

TEST(CoarseMesh, AShortFileDrawsOnlyTheQuadsItHeld) {
  // The worker's state still holds a whole region from the file it read before.
  ReadRegion read = ReadWorldRegion({20, 18});
  GeodataBytes bytes;
  const int stored = 8 * kBlocksPerSide + 13;  // up to block (8, 12)
  for (int k = 0; k < stored; ++k)
    bytes.Flat(500, 0);
  read = ReadBytes(bytes.Take(), std::move(read));
  ASSERT_EQ(read.storedBlocks, stored);
  const CoarseRegion coarse = BuildCoarseRegion(*read.state, read.storedBlocks);
  // Row 0 reaches block row 4 and row 1 block row 8, up to block 12: quads (1, 0) .. (1, 2).
  EXPECT_EQ(coarse.heldQuads, kCoarseQuadsPerSide + 3);
  EXPECT_EQ(coarse.lowestZ, 0);
  EXPECT_EQ(coarse.highestZ, 500);

  const GroundSurface surface = CoarseSurface(coarse);
  const auto castDown = [&](int a, int b) {
    const double x = -16384 + 512 * (a + 0.5), y = 16384 - 512 * (b + 0.5);
    return surface.Cast({x, y, 10000}, {x, y, -10000});
  };
  ASSERT_TRUE(castDown(0, 63));
  EXPECT_EQ(castDown(0, 63)->point.z, 500);
  EXPECT_TRUE(castDown(1, 2));
  EXPECT_FALSE(castDown(1, 3));  // the earlier region's blocks, not drawn
  EXPECT_FALSE(castDown(40, 40));

  const ReadRegion empty = ReadBytes(GeodataBytes().Take());
  const CoarseRegion none = BuildCoarseRegion(*empty.state, empty.storedBlocks);
  EXPECT_EQ(none.heldQuads, 0);
  EXPECT_FALSE(CoarseSurface(none).Cast({0, 0, 1000}, {0, 0, -1000}));
}

// The chunks' skirts along the border reach down to the lowest block of all, which the coarse
// vertices may miss: a ground pit at block (1, 2) and deeper water at block (0, 3).
TEST(CoarseMesh, TheLowestBlockCountsBlocksOffTheCoarseLattice) {
  GeodataBytes bytes;
  for (int k = 0; k < kBlockCount; ++k)
    bytes.Flat(k == kBlocksPerSide + 2 ? -900 : 100, k == 3 ? -1200 : 50);
  const ReadRegion read = ReadBytes(bytes.Take());
  const CoarseRegion coarse = BuildCoarseRegion(*read.state, read.storedBlocks);
  EXPECT_EQ(coarse.lowestZ, 50);
  EXPECT_EQ(coarse.lowestBlockZ, -1200);
}

TEST(CoarseMesh, IndicesSplitEachQuadAsTheRegionViewsQuadsAreSplit) {
  const std::vector<std::uint16_t>& indices = CoarseIndices();
  ASSERT_EQ(indices.size(), std::size_t(6 * kCoarseQuads));
  // Quad (a, b) = 2 * 64 + 5: corners (2, 5), (3, 5), (3, 6), (2, 6).
  const int quad = 2 * kCoarseQuadsPerSide + 5;
  const auto v = [](int a, int b) { return std::uint16_t(a * kCoarseVerticesPerSide + b); };
  EXPECT_EQ(std::vector<std::uint16_t>(indices.begin() + 6 * quad, indices.begin() + 6 * quad + 6),
            (std::vector{v(2, 5), v(3, 5), v(3, 6), v(2, 5), v(3, 6), v(2, 6)}));
  EXPECT_EQ(indices.back(), v(63, 64));
}

TEST(WorldFrame, PutsTheWorldsCentreAtTheOrigin) {
  const WorldFrame frame = FrameAround(std::vector<RegionNumbers>{{22, 19}, {20, 18}, {21, 18}});
  EXPECT_EQ(frame.centerX, 49152);  // squares x 0 .. 98304
  EXPECT_EQ(frame.centerY, 32768);  // squares y 0 .. 65536
  EXPECT_EQ(frame.halfWidth, 49152);
  EXPECT_EQ(frame.halfHeight, 32768);
  EXPECT_EQ(RegionOffset(frame, {20, 18}), glm::dvec3(-32768, 16384, 0));
  EXPECT_EQ(RegionOffset(frame, {22, 19}), glm::dvec3(32768, -16384, 0));
  const glm::dvec3 p = ToScene(frame, 100, 200, -7);
  EXPECT_EQ(p, glm::dvec3(-49052, 32568, -7));
  EXPECT_EQ(WorldX(frame, p), 100);
  EXPECT_EQ(WorldY(frame, p), 200);
  EXPECT_EQ(FrameAround({}).halfWidth, 0);
}

}  // namespace
