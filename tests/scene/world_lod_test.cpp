#include "scene/world_lod.h"

#include <gtest/gtest.h>

#include "world/coarse_mesh.h"

namespace {

// The lattice's triangles are the coarse mesh's own list, so a square that holds only part of
// its quads draws a prefix of it; a coarser level joins every stride-th vertex of the same
// lattice, split the same way.
TEST(LatticeTriangles, AreTheCoarseMeshesListAndCoarserLevelsJoinEveryStrideThVertex) {
  EXPECT_EQ(LatticeTriangles(kCoarseVerticesPerSide, 1), CoarseIndices());
  const std::vector<std::uint16_t> sixteen = LatticeTriangles(kCoarseVerticesPerSide, 16);
  ASSERT_EQ(sixteen.size(), 4u * 4u * 6u);
  const auto at = [](int a, int b) { return static_cast<std::uint16_t>(16 * a * 65 + 16 * b); };
  // Quad (1, 2) of the 4 x 4 coarse quads, the 7th in order.
  EXPECT_EQ(
      std::vector<std::uint16_t>(sixteen.begin() + 6 * 6, sixteen.begin() + 7 * 6),
      (std::vector<std::uint16_t>{at(1, 2), at(2, 2), at(2, 3), at(1, 2), at(2, 3), at(1, 3)}));
  EXPECT_EQ(LatticeTriangles(9, 8), (std::vector<std::uint16_t>{0, 72, 80, 0, 80, 8}));
}

TEST(WaterShowing, KeepsTrianglesWhereTheWaterReachesTheGroundAtSomeCorner) {
  std::vector<TMeshVertex> ground(4), water(4);
  for (TMeshVertex& v : ground)
    v.z = 100;
  for (TMeshVertex& v : water)
    v.z = 50;
  const std::vector<std::uint16_t> triangles = LatticeTriangles(2, 1);  // (0, 2, 3), (0, 3, 1)
  EXPECT_TRUE(WaterShowing(triangles, ground, water).empty());
  water[1].z = 100;  // level with the ground at one corner of the second triangle only
  EXPECT_EQ(WaterShowing(triangles, ground, water), (std::vector<std::uint16_t>{0, 3, 1}));
  water[0].z = 101;
  EXPECT_EQ(WaterShowing(triangles, ground, water), triangles);
}

// One coarse step is 512 units: 193512 / distance pixels wide in a 500-pixel view.
TEST(LatticeStride, CoarsestWhoseQuadsShowAtMostTwoPixels) {
  const struct {
    double distance;
    int stride;
  } cases[] = {{1000, 1},   {50000, 1},    {100000, 1}, {200000, 2},
               {700000, 4}, {2000000, 16}, {1e9, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_EQ(LatticeStride(512, c.distance, 500, kCoarseVerticesPerSide), c.stride);
  }
  // Never coarser than the lattice.
  EXPECT_EQ(LatticeStride(512, 1e9, 500, 9), 8);
}

}  // namespace
