#include "world/world_ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_fixtures.h"
#include "tests/world/world_folder.h"

namespace {

// A world of generated regions with a hole at (21, 19), and (22, 18) from a short file.
class SmallWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const RegionNumbers region : {RegionNumbers{20, 18}, RegionNumbers{21, 18},
                                       RegionNumbers{20, 19}, RegionNumbers{22, 19}}) {
      const ReadRegion read = ReadWorldRegion(region);
      shown_.push_back({region, std::make_shared<const CoarseRegion>(
                                    BuildCoarseRegion(*read.state, read.storedBlocks))});
    }
    GeodataBytes bytes(22, 18);
    for (int k = 0; k < 100 * kBlocksPerSide; ++k)
      bytes.Flat(k % 7 * 40, 100);
    const ReadRegion read = ReadBytes(bytes.Take());
    shown_.push_back(
        {{22, 18},
         std::make_shared<const CoarseRegion>(BuildCoarseRegion(*read.state, read.storedBlocks))});
    std::vector<RegionNumbers> squares;
    for (const ShownRegion& shown : shown_)
      squares.push_back(shown.region);
    frame_ = FrameAround(squares);
  }
  static void TearDownTestSuite() { shown_.clear(); }

  static std::vector<ShownRegion> shown_;
  static WorldFrame frame_;
};
std::vector<ShownRegion> SmallWorld::shown_;
WorldFrame SmallWorld::frame_;

// Every drawn triangle of every region, one after another.
std::optional<WorldHit> BruteForce(std::span<const ShownRegion> regions, const WorldFrame& frame,
                                   const glm::dvec3& from, const glm::dvec3& to) {
  std::optional<WorldHit> best;
  const std::vector<std::uint16_t>& indices = CoarseIndices();
  for (std::size_t k = 0; k < regions.size(); ++k) {
    const glm::dvec3 offset = RegionOffset(frame, regions[k].region);
    const std::vector<TMeshVertex> ground = CoarseVertices(*regions[k].coarse, false);
    for (int n = 0; n < 6 * regions[k].coarse->heldQuads; n += 3) {
      const auto corner = [&](int m) {
        const TMeshVertex& v = ground[indices[n + m]];
        return glm::dvec3(v.x, v.y, v.z) + offset;
      };
      const std::optional<double> t =
          SegmentHitsTriangle(from, to, corner(0), corner(1), corner(2));
      if (!t || (best && *t >= best->t)) continue;
      const glm::dvec3 point = from + *t * (to - from);
      // The block nearest in x and y, from the region's corner with the smallest x and y.
      const double x = point.x - offset.x + 16384, y = 16384 - (point.y - offset.y);
      const int i = std::clamp(int(std::floor(x / 128 + 0.5)), 0, 255);
      const int j = std::clamp(int(std::floor(y / 128 + 0.5)), 0, 255);
      best = WorldHit{k, *t, point, i * kBlocksPerSide + j};
    }
  }
  return best;
}

TEST_F(SmallWorld, NamesWhatABruteForceOverEveryTriangleNames) {
  std::mt19937 random(12);
  const double spanX = frame_.halfWidth * 1.1, spanY = frame_.halfHeight * 1.1;
  std::uniform_real_distribution<double> x(-spanX, spanX), y(-spanY, spanY), z(-3000, 40000);
  int hits = 0, misses = 0;
  for (int n = 0; n < 300; ++n) {
    // Steep lines of sight and grazing ones, from above the world and from below it.
    const glm::dvec3 from(x(random), y(random), z(random));
    const glm::dvec3 to = n % 3 != 0 ? glm::dvec3(x(random), y(random), -5000)
                                     : from + glm::dvec3(x(random) * 0.2, y(random) * 0.2,
                                                         (z(random) - from.z) * 0.3);
    SCOPED_TRACE(testing::Message() << "from " << from.x << " " << from.y << " " << from.z << " to "
                                    << to.x << " " << to.y << " " << to.z);
    const std::optional<WorldHit> want = BruteForce(shown_, frame_, from, to);
    const std::optional<WorldHit> got = CastOverWorld(shown_, frame_, from, to);
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) {
      ++misses;
      continue;
    }
    ++hits;
    EXPECT_EQ(got->shown, want->shown);
    EXPECT_NEAR(got->t, want->t, 1e-9);
    EXPECT_NEAR(got->point.x, want->point.x, 1e-3);
    EXPECT_NEAR(got->point.y, want->point.y, 1e-3);
    EXPECT_NEAR(got->point.z, want->point.z, 1e-3);
    EXPECT_EQ(got->block, want->block);
  }
  EXPECT_GT(hits, 100);
  EXPECT_GT(misses, 10);
}

TEST_F(SmallWorld, ABlockIsNamedByItsRegionAndItsPlaceInTheGrid) {
  // Straight down onto block (37, 201) of (21, 18), a little off its corner.
  const glm::dvec3 corner = ToScene(frame_, 32768 + 37 * 128, 201 * 128, 0);
  const glm::dvec3 from = corner + glm::dvec3(30, -20, 50000), to = from - glm::dvec3(0, 0, 100000);
  const std::optional<WorldHit> hit = CastOverWorld(shown_, frame_, from, to);
  ASSERT_TRUE(hit);
  EXPECT_EQ(shown_[hit->shown].region, (RegionNumbers{21, 18}));
  EXPECT_EQ(hit->block, 37 * kBlocksPerSide + 201);
  EXPECT_EQ(WorldX(frame_, hit->point), 32768 + 37 * 128 + 30);
  EXPECT_EQ(WorldY(frame_, hit->point), 201 * 128 + 20);

  // Over the hole, and over the short file's part it did not hold, nothing.
  for (const glm::dvec3 over : {ToScene(frame_, 32768 + 16384, 32768 + 16384, 0),
                                ToScene(frame_, 65536 + 16384, 16384, 0)}) {
    EXPECT_FALSE(CastOverWorld(shown_, frame_, over + glm::dvec3(0, 0, 50000),
                               over - glm::dvec3(0, 0, 50000)));
  }
}

TEST_F(SmallWorld, TheBoxHoldsEveryDrawnVertex) {
  const SceneBox box = WorldBox(frame_, shown_);
  EXPECT_EQ(box.low.x, -frame_.halfWidth);
  EXPECT_EQ(box.high.y, frame_.halfHeight);
  float lowest = std::numeric_limits<float>::infinity(), highest = -lowest;
  for (const ShownRegion& shown : shown_) {
    const std::vector<TMeshVertex> ground = CoarseVertices(*shown.coarse, false);
    const std::vector<TMeshVertex> water = CoarseVertices(*shown.coarse, true);
    for (int k = 0; k < 6 * shown.coarse->heldQuads; ++k) {
      const int v = CoarseIndices()[k];
      lowest = std::min({lowest, ground[v].z, water[v].z});
      highest = std::max({highest, ground[v].z, water[v].z});
    }
  }
  EXPECT_EQ(box.low.z, lowest);
  EXPECT_EQ(box.high.z, highest);
}

// Region 20_18 of the generated world, its hills and cliffs drawn in chunks: at full resolution
// each line of sight names the block the region view's own cast names, as its readout does; with
// every chunk a stand-in, the block its coarse mesh shows.
TEST(CastOverDrawn, NamesTheBlockOfTheSurfaceDrawn) {
  const RegionNumbers numbers{20, 18};
  const WorldFolder folder("drawn-ray");
  folder.Write("20_18_conv.dat", MakeWorldRegion(numbers, 1));
  GridCache grids(1);
  const std::shared_ptr<const CachedGrid> grid = grids.Grid(folder.Path("20_18_conv.dat"));
  ASSERT_EQ(grid->storedBlocks, kBlockCount);
  const std::vector<ShownRegion> shown = {
      {numbers, std::make_shared<const CoarseRegion>(BuildCoarseRegion(grid->state, kBlockCount))}};
  const WorldFrame frame = FrameAround(std::span(&numbers, 1));
  const glm::dvec3 offset = RegionOffset(frame, numbers);
  // The region view's ground stands MinHeight lower.
  const GroundSurface regionView(grid->state);
  const glm::dvec3 toRegionView = -offset - glm::dvec3(0, 0, grid->state.MinHeight);
  SquareInChunks square{offset, grid->path, grid->identity, {}};

  std::mt19937 random(5);
  std::uniform_real_distribution<double> across(-16000, 16000), height(300, 20000);
  for (const int level : {0, kStandIn}) {
    SCOPED_TRACE(level);
    square.levels.fill(level);
    int differ = 0, hits = 0;
    for (int n = 0; n < 200; ++n) {
      // From above the region down onto its ground, steeply or grazing.
      const glm::dvec3 from = offset + glm::dvec3(across(random), across(random), height(random));
      const glm::dvec3 to = offset + glm::dvec3(across(random), across(random), -5000);
      const std::optional<WorldHit> got = CastOverDrawn(
          shown, frame, from, to, std::span(&square, 1),
          [&](const std::string& path) { return grids.Grid(path); }, 1);
      const std::optional<WorldHit> coarse = CastOverWorld(shown, frame, from, to);
      if (level == kStandIn) {
        ASSERT_EQ(got.has_value(), coarse.has_value());
        if (got) {
          EXPECT_EQ(got->block, coarse->block);
        }
        continue;
      }
      // The chunks' last row of quads, out to the square's edge, is not the region view's.
      const std::optional<GroundHit> want = regionView.Cast(from + toRegionView, to + toRegionView);
      if (!want) continue;
      ++hits;
      ASSERT_TRUE(got);
      EXPECT_NEAR(got->t, want->t, 1e-9);
      EXPECT_EQ(got->block, want->block);
      differ += coarse && coarse->block != want->block;
    }
    if (level == 0) {
      EXPECT_GT(hits, 150);
      EXPECT_GT(differ, 20);  // where the coarse ground names another block
    }
  }
}

}  // namespace
