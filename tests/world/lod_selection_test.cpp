#include "world/lod_selection.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_fixtures.h"
#include "world/chunk_mesh.h"
#include "world/coarse_mesh.h"
#include "world/world_frame.h"

namespace {

TEST(LodSelection, EachChunkTakesTheCoarsestLevelWithinTheTolerance) {
  // 1000 pixels per unit at distance 1, tolerance 2 pixels: an error e passes from 500 e away.
  const std::array<float, 3> rough{0, 3, 12}, flat{0, 0, 0};
  struct Case {
    const std::array<float, 3>& errors;
    double distance;
    int level;
  };
  const Case cases[] = {
      {rough, 0, 0},    {rough, 1499, 0}, {rough, 1500, 1}, {rough, 5999, 1},
      {rough, 6000, 2}, {rough, 1e7, 2},  {flat, 0, 2},     {flat, 1e-9, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectLevel(c.errors, c.distance, 1000, 2), c.level) << c.distance;
}

TEST(LodSelection, NearerChunksAreNeverCoarserAndAFarCameraTakesTheCoarsestEverywhere) {
  const ReadRegion read = ReadWorldRegion({20, 18});
  // A view 1024 pixels high with the region view's frustum: near plane 0.755906, 0.5 up and
  // down from its centre.
  const double scale = PixelsPerUnitAtOne(1024, 0.5, 0.755906);
  EXPECT_NEAR(scale, 774.05, 0.01);
  const glm::dvec3 camera(-15000, 15000, 3000);  // low over the region's first corner
  const glm::dvec3 far(-15000, 15000, 5e6);
  // The generated region's cliffs make errors of hundreds of units even at level 1.
  constexpr double kTolerance = 20;
  int fineChunks = 0;
  for (int chunk = 0; chunk < kChunksPerRegion; ++chunk) {
    const ChunkMesh mesh =
        BuildChunkMesh(*read.state, read.storedBlocks, chunk, 2, BorderFloors::All(0));
    ASSERT_GT(mesh.errors[2], 0);
    const double distance = DistanceToBox(camera, mesh.low, mesh.high);
    const int level = SelectLevel(mesh.errors, distance, scale, kTolerance);
    fineChunks += level < kCoarsestChunkLevel;
    // The same errors anywhere nearer never take a coarser level.
    for (const double nearer : {0.0, distance / 4, distance / 2, distance * 0.99})
      EXPECT_LE(SelectLevel(mesh.errors, nearer, scale, kTolerance), level) << chunk;
    EXPECT_EQ(SelectLevel(mesh.errors, DistanceToBox(far, mesh.low, mesh.high), scale, kTolerance),
              kCoarsestChunkLevel);
  }
  EXPECT_GT(fineChunks, 0);
  EXPECT_LT(fineChunks, kChunksPerRegion);
}

TEST(LodSelection, DistanceToABoxIsToItsNearestPoint) {
  const glm::dvec3 low(0, 0, 0), high(10, 20, 5);
  EXPECT_EQ(DistanceToBox({5, 5, 1}, low, high), 0);
  EXPECT_EQ(DistanceToBox({13, 24, 5}, low, high), 5);
  EXPECT_EQ(DistanceToBox({-3, 10, 9}, low, high), 5);
}

TEST(LodSelection, ABoxIsOutsideTheViewOnlyWhenWhollyBeyondOnePlane) {
  // At the origin looking along +x, 90 degrees wide and high, near 1, far 1000.
  const glm::dmat4 clip = glm::perspective(glm::radians(90.0), 1.0, 1.0, 1000.0) *
                          glm::lookAt(glm::dvec3(0), glm::dvec3(1, 0, 0), glm::dvec3(0, 0, 1));
  struct Case {
    glm::dvec3 low, high;
    bool outside;
  };
  const Case cases[] = {
      {{10, -1, -1}, {12, 1, 1}, false},           // ahead
      {{-12, -1, -1}, {-10, 1, 1}, true},          // behind
      {{10, 13, -1}, {12, 15, 1}, true},           // to the left, beyond 45 degrees
      {{10, 9, -1}, {12, 13, 1}, false},           // straddles the left plane
      {{10, -1, -50}, {12, 1, -13}, true},         // below
      {{-5, -5, -5}, {5, 5, 5}, false},            // around the camera
      {{1100, -1, -1}, {1200, 1, 1}, true},        // beyond the far plane
      {{0.2, -0.1, -0.1}, {0.5, 0.1, 0.1}, true},  // before the near plane
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoxOutsideView(clip, c.low, c.high), c.outside) << c.low.x << " " << c.low.y;
}

// Three chunks and a square drawn whole, whose quads are 4 units at its finer level of two.
TEST(LodSelection, ABudgetCoarsensWhatShowsTheSmallestQuadsFirst) {
  const std::array<long long, 5> quads{4096, 1024, 256};
  const std::array<double, 5> sides{1, 2, 4};
  const auto choices = [&] {
    return std::vector<LodChoice>{{100, 0, 3, sides, quads},
                                  {400, 0, 3, sides, quads},
                                  {900, 1, 3, sides, quads},
                                  {2000, 2, 3, sides, quads},
                                  {3000, 0, 2, {4, 8}, {500, 100}}};
  };
  struct Case {
    long long budget;
    std::vector<int> levels;
  };
  // Quads show as small as distance / side: the square's 750, then 450 (900 at level 1), 400,
  // 200 (400 at level 1), 100.
  const Case cases[] = {
      {1 << 20, {0, 0, 1, 2, 0}},  // within the budget: unchanged
      {9972, {0, 0, 1, 2, 0}},    {9971, {0, 0, 1, 2, 1}},
      {9471, {0, 0, 2, 2, 1}},    {6000, {0, 1, 2, 2, 1}},
      {3000, {1, 2, 2, 2, 1}},    {0, {2, 2, 2, 2, 1}},  // never coarser than each one's coarsest
  };
  for (const Case& c : cases) {
    std::vector<LodChoice> fitted = choices();
    FitQuadBudget(fitted, c.budget);
    std::vector<int> levels;
    for (const LodChoice& choice : fitted)
      levels.push_back(choice.level);
    EXPECT_EQ(levels, c.levels) << c.budget;
  }
}

// A flat region at height 100 with one block 40 units higher between the coarse lattice's lines,
// seen from a camera 120 units up whose frustum's bottom edge is level with it: only the spire
// rises into the view. The boxes that cull the region (its coarse mesh's, widened to its stored
// blocks) and each level of the spire's chunk hold the spire, so none of them is culled.
TEST(BoxOutsideView, ASpireBetweenTheCoarseLinesKeepsEveryBoxOfItsGroundInView) {
  GeodataBytes bytes(20, 18);
  for (int block = 0; block < kBlocksPerSide * kBlocksPerSide; ++block)
    bytes.Flat(block == 1 * kBlocksPerSide + 1 ? 140 : 100, 0);
  const ReadRegion read = ReadBytes(bytes.Take());
  const CoarseRegion coarse = BuildCoarseRegion(*read.state, read.storedBlocks);
  ASSERT_EQ(coarse.highestZ, 100);  // the coarse mesh misses the spire

  // Looking along +y from before the region's near side, the bottom plane level with the camera.
  const double half = kRegionSize / 2;
  const glm::dmat4 clip =
      glm::frustum(-10.0, 10.0, 0.0, 1.0, 1.0, 1e6) *
      glm::lookAt(glm::dvec3(0, -half - 1000, 120), glm::dvec3(0, 0, 120), glm::dvec3(0, 0, 1));
  struct Case {
    const char* what;
    glm::dvec3 low, high;
  };
  std::vector<Case> cases = {
      {"the region", {-half, -half, coarse.lowestBlockZ}, {half, half, coarse.highestBlockZ}}};
  for (int level = 0; level < kChunkLevels; ++level) {
    const ChunkMesh mesh = BuildChunkMesh(*read.state, read.storedBlocks, 0, level, {});
    cases.push_back({"a level of the spire's chunk", mesh.low, mesh.high});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(BoxOutsideView(clip, c.low, c.high));
    // Without the spire the ground stays out of the view.
    EXPECT_TRUE(BoxOutsideView(clip, c.low, {c.high.x, c.high.y, 100}));
  }
}

}  // namespace
