#include "scene/world_projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/vec4.hpp>

#include "geodata/terrain_ray.h"
#include "navigation/pointer_readout.h"
#include "scene/world_labels.h"
#include "tests/world/world_folder.h"
#include "tools/sample_world.h"
#include "world/coarse_mesh.h"
#include "world/grid_cache.h"
#include "world/lod_selection.h"
#include "world/world_frame.h"
#include "world/world_ray.h"

namespace {

// A camera at `position` looking at a target at `target`, up along +z.
struct Orbit {
  Orbit(const glm::dvec3& target, const glm::dvec3& position) {
    pivot.SetPosition(glm::vec3(target));
    camera.Target = &pivot;
    camera.SetPosition(glm::vec3(position));
    camera.SetUp({0, 0, 1});
  }
  explicit Orbit(float distance) : Orbit({0, 0, 0}, {0, -distance, 0}) {}
  DummyCube pivot{"pivot"};
  Camera camera{"camera"};
};

// How far apart two depths along the line of sight are that a 24-bit buffer tells apart at
// `depth` units out, drawn with `projection`.
double DepthStep(const glm::dmat4& projection, double depth) {
  const auto stored = [&](double z) {
    const glm::dvec4 clip = projection * glm::dvec4(0, 0, -z, 1);
    return (clip.z / clip.w + 1) / 2 * ((1 << 24) - 1);
  };
  const double h = depth * 1e-6;
  return 2 * h / (stored(depth + h) - stored(depth - h));
}

TEST(WorldFrustum, KeepsTheRegionViewsShapeWithThePlanesGiven) {
  const Orbit orbit(30000);
  for (const auto& [width, height] : {std::pair{500, 500}, std::pair{800, 500}}) {
    const Frustum region = CameraFrustum(orbit.camera, width, height);
    const Frustum world = WorldFrustum(orbit.camera, width, height, 7, 7000);
    EXPECT_EQ(world.nearPlane, 7);
    EXPECT_EQ(world.farPlane, 7000);
    EXPECT_NEAR(world.top / world.nearPlane, region.top / region.nearPlane, 1e-12);
    EXPECT_NEAR(world.bottom / world.nearPlane, region.bottom / region.nearPlane, 1e-12);
    EXPECT_NEAR(world.right / world.nearPlane, region.right / region.nearPlane, 1e-12);
    EXPECT_NEAR(world.left / world.nearPlane, region.left / region.nearPlane, 1e-12);
  }
}

// bench-world's world, 16 x 14 squares, with waves for ground up to 1150 units high and water at
// 0 where the ground is lower, sampled every 256 units; each tile of 4096 units is a box the
// view draws, as its chunks and squares are.
class WavyWorld {
 public:
  static constexpr double kHalfX = 8 * kRegionSize, kHalfY = 7 * kRegionSize;
  static constexpr double kStep = 256, kTile = 4096;
  static constexpr int kSamplesX = static_cast<int>(2 * kHalfX / kStep) + 1;
  static constexpr int kSamplesY = static_cast<int>(2 * kHalfY / kStep) + 1;
  static constexpr int kPerTile = static_cast<int>(kTile / kStep);

  static double Ground(double x, double y) {
    return 900 * std::sin(x / 7000) * std::cos(y / 9000) + 250 * std::sin((x + y) / 900);
  }

  WavyWorld() : heights_(static_cast<std::size_t>(kSamplesX) * kSamplesY) {
    for (int a = 0; a < kSamplesX; ++a) {
      for (int b = 0; b < kSamplesY; ++b)
        heights_[Index(a, b)] = std::max(0.0, Ground(X(a), Y(b)));  // the water's top
    }
  }

  // The boxes the view would draw in the frame of `clip`, with their depths.
  std::vector<DepthItem> Items(const FrameTransforms& frame) const {
    const glm::dmat4 clip = frame.projection * frame.modelView;
    std::vector<DepthItem> items;
    for (int a0 = 0; a0 + 1 < kSamplesX; a0 += kPerTile) {
      for (int b0 = 0; b0 + 1 < kSamplesY; b0 += kPerTile) {
        double low = 0, high = -INFINITY;  // the water's floor stands at 0 where it shows
        for (int a = a0; a <= std::min(a0 + kPerTile, kSamplesX - 1); ++a) {
          for (int b = b0; b <= std::min(b0 + kPerTile, kSamplesY - 1); ++b) {
            low = std::min(low, Ground(X(a), Y(b)));
            high = std::max(high, heights_[Index(a, b)]);
          }
        }
        const glm::dvec3 boxLow(X(a0), Y(b0), low);
        const glm::dvec3 boxHigh(X(std::min(a0 + kPerTile, kSamplesX - 1)),
                                 Y(std::min(b0 + kPerTile, kSamplesY - 1)), high);
        if (BoxOutsideView(clip, boxLow, boxHigh)) continue;
        if (const std::optional<DepthSpan> span = BoxDepths(frame, boxLow, boxHigh))
          items.push_back({*span, 1000});
      }
    }
    return items;
  }

  // The depths of the nearest and farthest surface points in the view of `clip`.
  DepthSpan Seen(const glm::dmat4& clip) const {
    DepthSpan seen{INFINITY, 0};
    for (int a = 0; a < kSamplesX; ++a) {
      for (int b = 0; b < kSamplesY; ++b) {
        const glm::dvec4 p = clip * glm::dvec4(X(a), Y(b), heights_[Index(a, b)], 1);
        if (p.w <= 0 || std::abs(p.x) > p.w || std::abs(p.y) > p.w) continue;
        seen.nearest = std::min(seen.nearest, p.w);
        seen.farthest = std::max(seen.farthest, p.w);
      }
    }
    return seen;
  }

  static glm::dvec3 OnGround(double x, double y) { return {x, y, std::max(0.0, Ground(x, y))}; }

 private:
  static double X(int a) { return -kHalfX + a * kStep; }
  static double Y(int b) { return -kHalfY + b * kStep; }
  static std::size_t Index(int a, int b) { return static_cast<std::size_t>(a) * kSamplesY + b; }
  std::vector<double> heights_;
};

// bench-world's six poses and a far pivot seen from low: the near plane stays before the
// nearest point seen, the far plane beyond the farthest, and every range's depth step at its far
// plane (its coarsest) is at most 1e-4 of the distance.
TEST(DepthRanges, NearestAndFarthestPointsSeenFromEachPose) {
  const WavyWorld world;
  double shoreX = 0;  // where the ground comes out of the water along y = 0
  while (WavyWorld::Ground(shoreX, 0) < 0 || WavyWorld::Ground(shoreX + 256, 0) >= 0)
    shoreX += 256;
  const glm::dvec3 centre = WavyWorld::OnGround(0, 0);
  const glm::dvec3 corner = WavyWorld::OnGround(kRegionSize / 2, kRegionSize / 2);
  const glm::dvec3 shore = WavyWorld::OnGround(shoreX, 0);
  // Where the broad wave is lowest, under water.
  const glm::dvec3 valley = WavyWorld::OnGround(-7000 * M_PI / 2, 0);
  const glm::dvec3 farEnd = WavyWorld::OnGround(0, 200000);
  const struct {
    const char* name;
    glm::dvec3 pivot, camera;  // the camera from the pivot
  } poses[] = {
      {"home", centre, {0, -606218, 350000}},
      {"high over a corner", corner, {0, -20000, 60000}},
      {"low over a shore", shore, {0, -1500, 600}},
      {"low in a valley", valley, {0, -2000, 500}},
      {"along the long side", centre, {WavyWorld::kHalfX - 4000, 0, 2000}},
      {"straight down near a corner", corner, {0, -1, 3000}},
      {"far pivot seen from low", farEnd, {0, -258000, 1250 - farEnd.z}},
  };
  for (const auto& pose : poses) {
    SCOPED_TRACE(pose.name);
    const Orbit orbit(pose.pivot, pose.pivot + pose.camera);
    const FrameTransforms frame = ComputeWorldFrameTransforms(orbit.camera, 500, 500);
    const glm::dmat4 clip = frame.projection * frame.modelView;
    const DepthSpan seen = world.Seen(clip);
    ASSERT_LT(seen.nearest, seen.farthest);
    const std::vector<DepthRange> ranges = DepthRanges(world.Items(frame));
    ASSERT_FALSE(ranges.empty());
    EXPECT_LE(ranges.back().nearPlane, seen.nearest);
    EXPECT_GE(ranges.front().farPlane, seen.farthest);
    const Frustum frustum = WorldFrustum(orbit.camera, 500, 500, 1, 2);
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      SCOPED_TRACE(k);
      const DepthRange& range = ranges[k];
      EXPECT_LE(DepthStep(RangeProjection(frustum, range), range.farPlane), 1e-4 * range.farPlane);
      if (k > 0) {
        EXPECT_GE(range.farPlane, ranges[k - 1].nearPlane);  // no gap between them
      }
    }
  }
}

// Drawn in two ranges, the split falls where the fewest quads lie on both sides of it: here
// before the heavy item that spans 2000..3000, not through it.
TEST(DepthRanges, SplitWhereTheFewestQuadsStraddle) {
  const std::vector<DepthItem> items = {
      {{2, 10}, 10}, {{5, 1600}, 100}, {{2000, 3000}, 100000}, {{2500, 900000}, 100}};
  const std::vector<DepthRange> ranges = DepthRanges(items);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_LE(ranges[1].nearPlane, 2);
  EXPECT_GE(ranges[0].farPlane, 900000);
  EXPECT_GE(ranges[1].farPlane, 1600);
  EXPECT_LE(ranges[1].farPlane, 2000);
  // Within one ratio of each other: one range.
  EXPECT_EQ(DepthRanges(std::vector<DepthItem>{{{100, 1000}, 1}, {{50, 20000}, 1}}).size(), 1u);
}

// Heights drawn x 8, region 20_18 of the generated world in chunks at full resolution: through
// the exaggerated frame each pixel names the block that the region view's cast meets on the
// region's ground raised 8 times, seen from the camera where it stands among the drawn heights,
// and the point named stands at its true height.
TEST(ExaggeratedFrame, NamesTheBlockOfTheRaisedGroundAtItsTrueHeight) {
  constexpr double k = 8;
  const RegionNumbers numbers{20, 18};
  const WorldFolder folder("exaggerated-ray");
  folder.Write("20_18_conv.dat", MakeWorldRegion(numbers, 1));
  GridCache grids(1);
  const std::shared_ptr<const CachedGrid> grid = grids.Grid(folder.Path("20_18_conv.dat"));
  const std::vector<ShownRegion> shown = {
      {numbers, std::make_shared<const CoarseRegion>(BuildCoarseRegion(grid->state, kBlockCount))}};
  const WorldFrame world = FrameAround(std::span(&numbers, 1));
  const glm::dvec3 offset = RegionOffset(world, numbers);
  SquareInChunks square{offset, grid->path, grid->identity, {}};
  square.levels.fill(0);

  auto raised = std::make_unique<GeodataState>(grid->state);
  float highest = 0;
  for (TBlockRecord& block : raised->BlockGrid) {
    block.Height = static_cast<float>(block.Height * k);
    highest = std::max(highest, block.Height);
  }
  raised->MinHeight = static_cast<float>(raised->MinHeight * k);
  const GroundSurface surface(*raised);
  // The region view's ground stands MinHeight lower.
  const glm::dvec3 toRegionView = -offset - glm::dvec3(0, 0, raised->MinHeight);

  // Cameras over the square: a line of sight from beside it could pass under its edge, where
  // the region view has no ground and the view shows the chunks' skirts.
  const struct {
    glm::dvec3 pivot, camera;  // drawn heights
  } poses[] = {{{0, 0, 8000}, {0, -15000, highest + 20000.0}},
               {{4000, 3000, 0}, {-15000, -14000, highest + 500.0}},
               {{-2000, 6000, 4000}, {9000, 15000, highest + 3000.0}}};
  int hits = 0;
  for (const auto& pose : poses) {
    const Orbit orbit(offset + pose.pivot, offset + pose.camera);
    const FrameTransforms drawn = ComputeWorldFrameTransforms(orbit.camera, 400, 300);
    const FrameTransforms exaggerated = ExaggeratedFrame(drawn, k);
    for (int y = 5; y < 300; y += 20) {
      for (int x = 5; x < 400; x += 20) {
        SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
        // Both lines of sight cut at the same fraction, 200000 units out as drawn.
        SightLine seen = PixelSightLine(drawn, x, y), sight = PixelSightLine(exaggerated, x, y);
        const double cut = 200000 / glm::length(seen.to - seen.from);
        seen.to = seen.from + (seen.to - seen.from) * cut;
        sight.to = sight.from + (sight.to - sight.from) * cut;
        const std::optional<GroundHit> want =
            surface.Cast(seen.from + toRegionView, seen.to + toRegionView);
        // The line of sight starts from the frame's camera, at its true height.
        const glm::dvec3 along = glm::normalize(sight.to - sight.from);
        const glm::dvec3 back = exaggerated.cameraPosition - sight.from;
        EXPECT_LT(glm::length(back - glm::dot(back, along) * along), 1e-3);
        const std::optional<WorldHit> got = CastOverDrawn(
            shown, world, sight.from, sight.to, std::span(&square, 1),
            [&](const std::string& path) { return grids.Grid(path); }, k);
        // The chunks' last row of quads, out to the square's edge, is not the region view's.
        if (got && (got->block / kBlocksPerSide == kBlocksPerSide - 1 ||
                    got->block % kBlocksPerSide == kBlocksPerSide - 1))
          continue;
        ASSERT_EQ(got.has_value(), want.has_value());
        if (!want) continue;
        ++hits;
        EXPECT_EQ(got->block, want->block);
        EXPECT_NEAR(got->point.x, want->point.x - toRegionView.x, 0.01);
        EXPECT_NEAR(got->point.y, want->point.y - toRegionView.y, 0.01);
        EXPECT_NEAR(got->point.z * k, want->point.z - toRegionView.z, 0.01 * k);
      }
    }
  }
  EXPECT_GT(hits, 500);
}

TEST(BoxDepths, OnlyThePartInsideTheView) {
  const Orbit orbit(1000);  // at (0, -1000, 0) looking along +y
  const FrameTransforms frame = ComputeWorldFrameTransforms(orbit.camera, 500, 500);
  // Straight ahead, 500 to 1500 out.
  const std::optional<DepthSpan> ahead = BoxDepths(frame, {-10, -500, -10}, {10, 500, 10});
  ASSERT_TRUE(ahead);
  EXPECT_NEAR(ahead->nearest, 500, 1e-6);
  EXPECT_NEAR(ahead->farthest, 1500, 1e-6);
  // Reaching behind the camera: its part in view begins at the camera.
  const std::optional<DepthSpan> around = BoxDepths(frame, {-10, -2000, -10}, {10, 0, 10});
  ASSERT_TRUE(around);
  EXPECT_NEAR(around->nearest, 0, 1e-6);
  EXPECT_NEAR(around->farthest, 1000, 1e-6);
  // Below the view near the camera, wide enough that its far end rises into it: only that part.
  const std::optional<DepthSpan> below = BoxDepths(frame, {-10, -1000, -900}, {10, 1000, -800});
  ASSERT_TRUE(below);
  EXPECT_GT(below->nearest, 800);
  EXPECT_FALSE(BoxDepths(frame, {-10, -3000, -10}, {10, -2000, 10}));  // behind the camera
}

TEST(LabelPlace, OnlyWhereTheSquareShowsWideEnoughInFrontOfTheCamera) {
  const Orbit orbit(50000);
  const FrameTransforms frame = ComputeWorldFrameTransforms(orbit.camera, 500, 500);
  // A region's square lying flat at the camera's height, centred at (x, y).
  const auto place = [&](double x, double y, double minPixels) {
    return LabelPlace(frame, x - 16384, y - 16384, x + 16384, y + 16384, 0, minPixels);
  };
  const std::optional<glm::dvec2> centre = place(0, 0, 48);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, 250, 1e-6);
  EXPECT_NEAR(centre->y, 250, 1e-6);
  // Edge-on, it still spans about 250 px across the view, not 10000.
  EXPECT_FALSE(place(0, 0, 10000));
  EXPECT_FALSE(place(0, -100000, 1));    // behind the camera
  EXPECT_FALSE(place(200000, 0, 1));     // beside the view
  EXPECT_FALSE(place(0, 20000000, 48));  // far out: a few pixels wide
  EXPECT_TRUE(place(0, 200000, 20));     // farther, smaller, still readable
}

}  // namespace

namespace {

// Of labels that would overlap, the nearer is drawn; one pushed out by a nearer one no longer
// pushes out a farther one beside it.
TEST(LabelsWithoutOverlap, TheNearerWins) {
  const LabelBox boxes[] = {
      {{0, 0}, {40, 15}, 300},     // overlaps the next, and is farther
      {{30, 5}, {70, 20}, 100},    // drawn
      {{65, 0}, {105, 15}, 500},   // overlaps the one before, and is farther
      {{35, 21}, {75, 36}, 50},    // the nearest, touching none
      {{100, 0}, {140, 15}, 900},  // overlaps only the one pushed out
  };
  EXPECT_EQ(LabelsWithoutOverlap(boxes), (std::vector<bool>{false, true, false, true, true}));
  EXPECT_TRUE(LabelsWithoutOverlap({}).empty());
}

}  // namespace
