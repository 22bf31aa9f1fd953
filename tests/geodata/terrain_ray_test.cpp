#include "geodata/terrain_ray.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "geodata/mesh_builder.h"

namespace {

constexpr int kQuadsPerSide = kTerrainQuadsPerSide;

int BlockIndex(int i, int j) {
  return i * kBlocksPerSide + j;
}

// Writes blocks 0 .. count-1 as a file of region (regionX, regionY) would, heights from
// `height`; the blocks after them keep what they held, as after a shorter file.
void WriteBlocks(GeodataState& state, int regionX, int regionY, int count,
                 const std::function<float(int i, int j)>& height) {
  state.OriginX = static_cast<float>((regionX - 20) * 32768);
  state.OriginY = static_cast<float>((regionY - 18) * 32768);
  state.CenterX = state.OriginX + 16384.0f;
  state.CenterY = state.OriginY + 16384.0f;
  state.MinHeight = 0;
  for (int k = 0; k < count; ++k) {
    const int i = k / kBlocksPerSide, j = k % kBlocksPerSide;
    TBlockRecord& block = state.BlockGrid[k];
    block.X = state.OriginX + static_cast<float>(128 * i);
    block.Y = state.OriginY + static_cast<float>(128 * j);
    block.Height = height(i, j);
    block.WaterLevel = 0;
    block.BlockType = 0;
    state.MinHeight = std::min(state.MinHeight, block.Height);
  }
}

std::unique_ptr<GeodataState> Region(const std::function<float(int i, int j)>& height) {
  auto state = std::make_unique<GeodataState>();
  WriteBlocks(*state, 20, 18, kBlockCount, height);
  return state;
}

// The reference: every quad of the ground mesh as the mesh builder writes it, split as OpenGL
// splits a quad, the nearest hit taken, the quad drawn first at equal distance.
class BruteForce {
 public:
  explicit BruteForce(const GeodataState& state) : quads_(kTerrainQuads) {
    for (int i = 0; i < kQuadsPerSide; ++i) {
      for (int j = 0; j < kQuadsPerSide; ++j) {
        std::array<TMeshVertex, 4> v;
        AddBlockQuad(v, state, i, j, false);
        for (int c = 0; c < 4; ++c)
          quads_[i * kQuadsPerSide + j][c] = {v[c].x, v[c].y, v[c].z};
      }
    }
  }

  std::optional<GroundHit> Cast(const glm::dvec3& from, const glm::dvec3& to) const {
    std::optional<GroundHit> best;
    for (int q = 0; q < kTerrainQuads; ++q) {
      const auto& p = quads_[q];
      for (const std::optional<double> t : {SegmentHitsTriangle(from, to, p[0], p[1], p[2]),
                                            SegmentHitsTriangle(from, to, p[0], p[2], p[3])}) {
        if (t && (!best || *t < best->t)) best = GroundHit{*t, {}, q, 0};
      }
    }
    if (!best) return best;
    best->point = from + best->t * (to - from);
    const int i = best->quad / kQuadsPerSide, j = best->quad % kQuadsPerSide;
    const int blocks[4] = {BlockIndex(i, j), BlockIndex(i + 1, j), BlockIndex(i + 1, j + 1),
                           BlockIndex(i, j + 1)};
    double nearest = 1e300;
    for (int c = 0; c < 4; ++c) {
      const double distance = glm::length(quads_[best->quad][c] - best->point);
      if (distance < nearest) {
        nearest = distance;
        best->block = blocks[c];
      }
    }
    return best;
  }

 private:
  std::vector<std::array<glm::dvec3, 4>> quads_;
};

std::string Describe(const std::optional<GroundHit>& hit) {
  if (!hit) return "miss";
  return "quad " + std::to_string(hit->quad) + " block " + std::to_string(hit->block) + " t " +
         std::to_string(hit->t);
}

// Segments of the kinds the views cast, drawn at random: from high above down onto the
// region and past its edges, low and nearly level across ridges, from below, and short ones
// that may end before the ground.
struct Segment {
  glm::dvec3 from, to;
};
std::vector<Segment> RandomSegments(std::mt19937& random, int perKind) {
  std::uniform_real_distribution<double> across(-22000, 22000), unit(-1, 1);
  const auto point = [&](double lowZ, double highZ) {
    return glm::dvec3(across(random), across(random),
                      std::uniform_real_distribution<double>(lowZ, highZ)(random));
  };
  const auto heading = [&](double rise) {
    const glm::dvec2 h = glm::normalize(glm::dvec2(unit(random), unit(random)));
    return glm::dvec3(h, rise * unit(random));
  };
  std::vector<Segment> segments;
  for (int n = 0; n < perKind; ++n) {
    segments.push_back({point(3000, 40000), point(-4000, 1500)});  // from above
    const glm::dvec3 low = point(-600, 2500);                      // nearly level
    segments.push_back({low, low + 45000.0 * heading(0.05)});
    segments.push_back({point(-8000, -3000), point(0, 3000)});  // from below
    const glm::dvec3 near = point(-500, 2000);                  // short
    segments.push_back({near, near + 700.0 * heading(1.0)});
  }
  return segments;
}

struct GridCase {
  const char* name;
  std::function<std::unique_ptr<GeodataState>(std::mt19937&)> make;
};

const GridCase kGrids[] = {
    {"rolling hills with noise",
     [](std::mt19937& random) {
       std::uniform_real_distribution<double> noise(-40, 40);
       return Region([&](int i, int j) {
         return static_cast<float>(
             std::round(600 * std::sin(i / 17.0) * std::cos(j / 23.0) + noise(random)));
       });
     }},
    {"a cliff at every block",
     [](std::mt19937& random) {
       std::uniform_int_distribution<int> height(-2000, 2000);
       return Region([&](int, int) { return static_cast<float>(height(random)); });
     }},
    {"flat", [](std::mt19937&) { return Region([](int, int) { return 300.0f; }); }},
    {"a short file after a whole file of another region",
     [](std::mt19937& random) {
       std::uniform_int_distribution<int> height(-300, 900);
       auto state = Region([&](int, int) { return static_cast<float>(height(random)); });
       WriteBlocks(*state, 21, 17, 40000,
                   [&](int, int) { return static_cast<float>(height(random)); });
       return state;
     }},
    {"a short file at start",
     [](std::mt19937& random) {
       std::uniform_int_distribution<int> height(-300, 900);
       auto state = std::make_unique<GeodataState>();
       WriteBlocks(*state, 20, 18, 45000,
                   [&](int, int) { return static_cast<float>(height(random)); });
       return state;
     }},
};

}  // namespace

TEST(GroundSurfaceTest, NamesWhatABruteForceOverEveryQuadNames) {
  for (const GridCase& grid : kGrids) {
    SCOPED_TRACE(grid.name);
    std::mt19937 random(7);
    const std::unique_ptr<GeodataState> state = grid.make(random);
    const GroundSurface surface(*state);
    const BruteForce reference(*state);
    int hits = 0;
    const std::vector<Segment> segments = RandomSegments(random, 25);
    for (const Segment& s : segments) {
      const std::optional<GroundHit> expected = reference.Cast(s.from, s.to);
      const std::optional<GroundHit> got = surface.Cast(s.from, s.to);
      ASSERT_EQ(Describe(got), Describe(expected))
          << "from " << s.from.x << ", " << s.from.y << ", " << s.from.z << " to " << s.to.x << ", "
          << s.to.y << ", " << s.to.z;
      if (!got) continue;
      ++hits;
      EXPECT_EQ(got->t, expected->t);
      EXPECT_EQ(got->point, expected->point);
    }
    // Enough of both outcomes for the comparison to say something.
    EXPECT_GT(hits, static_cast<int>(segments.size()) / 4);
    EXPECT_LT(hits, static_cast<int>(segments.size()));
  }
}

// Quad (i, j) is drawn as the triangles (a, b, c) and (a, c, d), split along the diagonal from
// block (i, j) to block (i + 1, j + 1). With only corner b raised, the surface above a point
// of the quad is b's height times (fx - fy) on b's side of that diagonal and 0 on the other.
TEST(GroundSurfaceTest, QuadsAreTheTwoTrianglesOpenGLDraws) {
  const int i = 40, j = 90;
  const std::unique_ptr<GeodataState> state =
      Region([&](int bi, int bj) { return bi == i + 1 && bj == j ? 128.0f : 0.0f; });
  const GroundSurface surface(*state);
  const double ax = 128.0 * i - 16384, ay = 16384 - 128.0 * j;  // corner a in scene x, y

  const struct {
    double fx, fy;  // across the quad: fx along +i, fy along +j
    double z;
    int block;
  } cases[] = {
      {0.75, 0.25, 64, BlockIndex(i + 1, j)},  // over (a, b, c): half of b's height
      {0.25, 0.75, 0, BlockIndex(i, j + 1)},   // over (a, c, d): flat
      {0.6, 0.55, 6.4, BlockIndex(i + 1, j + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fx << ", " << c.fy);
    const double x = ax + 128 * c.fx, y = ay - 128 * c.fy;
    const std::optional<GroundHit> hit = surface.Cast({x, y, 1000}, {x, y, -1000});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->quad, i * kQuadsPerSide + j);
    EXPECT_NEAR(hit->point.z, c.z, 1e-9);
    EXPECT_EQ(hit->block, c.block);
  }
}

// The view paints a quad drawn later over an earlier one whatever their distance; the cast
// names the surface the line of sight meets first, from either side.
TEST(GroundSurfaceTest, NamesTheNearerOfTwoRidges) {
  const std::unique_ptr<GeodataState> state = Region([](int i, int) {
    return i == 100 ? 2000.0f : i == 150 ? 3000.0f : 0.0f;
  });
  const GroundSurface surface(*state);
  const double y = 16384 - 128.0 * 60.3, z = 1600;
  const double west = 128.0 * 50 - 16384, east = 128.0 * 200 - 16384;

  const std::optional<GroundHit> fromWest = surface.Cast({west, y, z}, {east, y, z});
  ASSERT_TRUE(fromWest);
  EXPECT_EQ(fromWest->block, BlockIndex(100, 60));
  EXPECT_NEAR(fromWest->point.x, 128.0 * 99.8 - 16384, 1e-6);  // on the slope up to i = 100

  const std::optional<GroundHit> fromEast = surface.Cast({east, y, z}, {west, y, z});
  ASSERT_TRUE(fromEast);
  EXPECT_EQ(fromEast->block, BlockIndex(150, 60));
}

// Lines of sight aimed at the seams of a flat region, where rounding decides which cell and
// which triangle a point lies in: every one meets the ground at the point aimed at.
TEST(GroundSurfaceTest, AFlatRegionHasNoSeams) {
  const std::unique_ptr<GeodataState> flat = Region([](int, int) { return 300.0f; });
  const GroundSurface surface(*flat);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> across(-20000, 20000), height(1000, 40000), beyond(0, 1);
  std::uniform_int_distribution<int> line(0, kQuadsPerSide);
  for (int n = 0; n < 4000; ++n) {
    const double x = 128.0 * line(random) - 16384, y = 16384 - 128.0 * line(random);
    const glm::dvec3 target = n % 3 == 0   ? glm::dvec3(x, y, 300)  // a corner
                              : n % 3 == 1 ? glm::dvec3(x, 0.8 * across(random), 300)
                                           : glm::dvec3(0.8 * across(random), y, 300);
    const glm::dvec3 from(across(random), across(random), height(random));
    const std::optional<GroundHit> hit =
        surface.Cast(from, from + (1 + beyond(random)) * (target - from));
    ASSERT_TRUE(hit) << "aimed at " << target.x << ", " << target.y;
    EXPECT_LT(glm::length(hit->point - target), 1e-6);
  }
}

TEST(GroundSurfaceTest, SegmentsThatMeetNoGroundMissIt) {
  const std::unique_ptr<GeodataState> hills = Region([](int i, int j) {
    return static_cast<float>(std::round(500 + 500 * std::sin(i * 0.1 + j * 0.07)));
  });
  const GroundSurface surface(*hills);
  const struct {
    const char* name;
    glm::dvec3 from, to;
  } cases[] = {
      {"above the highest block", {-20000, 0, 1100}, {20000, 100, 1200}},
      {"looking up", {0, 0, 1000}, {100, 300, 40000}},
      {"beside the region", {16300, 0, 2000}, {16300, -100, -2000}},
      {"ending before the ground", {0, 0, 3000}, {0, 0, 1050}},
      {"of no length", {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(surface.Cast(c.from, c.to)) << c.name;

  // A grid no file has written: every corner at one point, nothing to meet.
  const auto empty = std::make_unique<GeodataState>();
  EXPECT_FALSE(GroundSurface(*empty).Cast({0, 0, 1000}, {0, 0, -1000}));
}

TEST(SegmentHitsTriangleTest, EdgesCountAndTheSegmentsEndsBound) {
  const glm::dvec3 a(0, 0, 0), b(10, 0, 0), c(0, 10, 0);
  const struct {
    const char* name;
    glm::dvec3 from, to;
    std::optional<double> t;
  } cases[] = {
      {"inside", {2, 2, 4}, {2, 2, -4}, 0.5},
      {"from below", {2, 2, -1}, {2, 2, 3}, 0.25},
      {"on an edge", {5, 0, 1}, {5, 0, -1}, 0.5},
      {"on a corner", {10, 0, 1}, {10, 0, -3}, 0.25},
      {"beside the hypotenuse", {5.01, 5, 1}, {5.01, 5, -1}, std::nullopt},
      {"ending above", {2, 2, 4}, {2, 2, 0.5}, std::nullopt},
      {"in the plane", {-1, 1, 0}, {5, 1, 0}, std::nullopt},
  };
  for (const auto& s : cases)
    EXPECT_EQ(SegmentHitsTriangle(s.from, s.to, a, b, c), s.t) << s.name;
}
