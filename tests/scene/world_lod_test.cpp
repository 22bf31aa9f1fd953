#include "scene/world_lod.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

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
TEST(LatticeStride, CoarsestWhoseQuadsShowAtMostFourPixels) {
  const struct {
    double distance;
    int stride;
  } cases[] = {{1000, 1},   {50000, 1},    {100000, 2}, {200000, 4},
               {700000, 8}, {2000000, 16}, {1e9, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_EQ(LatticeStride(512, c.distance, 500, kCoarseVerticesPerSide), c.stride);
  }
  // Never coarser than the lattice.
  EXPECT_EQ(LatticeStride(512, 1e9, 500, 9), 8);
}

// At every stride the skirts hang from exactly the edges the lattice's triangles draw along the
// square's sides, down to each side's floor.
TEST(Skirts, HangFromTheDrawnSideEdgesDownToEachSidesFloor) {
  constexpr int n = 9;
  std::vector<TMeshVertex> lattice(n * n);
  for (int v = 0; v < n * n; ++v)
    lattice[static_cast<std::size_t>(v)].z = static_cast<float>(v % 7);
  const BorderFloors floors{-100, std::nullopt, -50, std::nullopt};
  const std::vector<TMeshVertex> skirt = SkirtVertices(LatticeSides(lattice, n), n, floors);
  ASSERT_EQ(skirt.size(), 8u * n);
  // Skirt vertex 2 (side * n + k) stands on the lattice vertex (a, b) of side `side`.
  const auto latticeIndex = [&](int skirtVertex) {
    const int side = skirtVertex / 2 / n, k = skirtVertex / 2 % n;
    const int a = side == 0 ? 0 : side == 1 ? n - 1 : k, b = side == 2 ? 0 : side == 3 ? n - 1 : k;
    return a * n + b;
  };
  const float sideFloor[] = {-100, 0, -50, 0};
  for (int v = 0; v < 8 * n; ++v) {
    const float top = lattice[static_cast<std::size_t>(latticeIndex(v))].z;
    const bool hung = v % 2 == 1 && sideFloor[v / 2 / n] < 0;
    EXPECT_EQ(skirt[static_cast<std::size_t>(v)].z, hung ? sideFloor[v / 2 / n] : top) << v;
  }

  const auto onSide = [&](int v) {
    const int a = v / n, b = v % n;
    return a == 0 || a == n - 1 || b == 0 || b == n - 1;
  };
  for (const int stride : {1, 2, 4, 8}) {
    // The drawn edges with both ends on one side of the square.
    std::set<std::pair<int, int>> drawn, hanging;
    const std::vector<std::uint16_t> triangles = LatticeTriangles(n, stride);
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
      for (int e = 0; e < 3; ++e) {
        const int u = triangles[t + e], w = triangles[t + (e + 1) % 3];
        const bool sameSide = (u / n == w / n && (u / n == 0 || u / n == n - 1)) ||
                              (u % n == w % n && (u % n == 0 || u % n == n - 1));
        if (onSide(u) && onSide(w) && sameSide) drawn.insert(std::minmax(u, w));
      }
    }
    // Each skirt quad is (top, next top, next bottom), (top, next bottom, bottom).
    const std::vector<std::uint16_t> skirtTriangles = SkirtTriangles(n, stride);
    ASSERT_EQ(skirtTriangles.size() % 6, 0u);
    for (std::size_t q = 0; q < skirtTriangles.size(); q += 6) {
      const int top = skirtTriangles[q], next = skirtTriangles[q + 1];
      EXPECT_EQ(skirtTriangles[q + 2], next + 1);
      EXPECT_EQ(skirtTriangles[q + 5], top + 1);
      hanging.insert(std::minmax(latticeIndex(top), latticeIndex(next)));
    }
    EXPECT_EQ(hanging, drawn) << stride;
    EXPECT_EQ(hanging.size(), 4u * (n - 1) / stride) << stride;
  }
}

// Each part drawn on its own hangs a skirt from every edge of it: on an inner line from the
// lattice down to the floor given, on a side of the square as the square's own skirt hangs
// there (down to the side's floor, or not at all where no square borders it).
TEST(Skirts, HangFromEveryEdgeOfAPartDrawnOnItsOwn) {
  constexpr int n = 9, part = 4;
  constexpr float floor = -40;
  std::vector<TMeshVertex> vertices(n * n);  // the square's buffer: lattice, sides, part bottoms
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      TMeshVertex& v = vertices[static_cast<std::size_t>(a * n + b)];
      v.x = static_cast<float>(a);
      v.y = static_cast<float>(b);
      v.z = static_cast<float>((a * 7 + b * 3) % 5 - 20 * (a == 4 && b == 6));
    }
  }
  const BorderFloors floors{-100, std::nullopt, -50, std::nullopt};
  const std::vector<TMeshVertex> sides = SkirtVertices(LatticeSides(vertices, n), n, floors);
  const std::vector<TMeshVertex> bottoms = PartSkirtBottoms(vertices, n, part, floor);
  vertices.insert(vertices.end(), sides.begin(), sides.end());
  vertices.insert(vertices.end(), bottoms.begin(), bottoms.end());
  // The floor under the edge from lattice point (a, b) along a or b: a side's, or the parts'.
  const auto floorAt = [&](int a, int b, bool alongB) -> std::optional<float> {
    if (alongB && a == 0) return floors.firstX;
    if (alongB && a == n - 1) return floors.lastX;
    if (!alongB && b == 0) return floors.firstY;
    if (!alongB && b == n - 1) return floors.lastY;
    return floor;
  };
  for (int firstA = 0; firstA < n - 1; firstA += part) {
    for (int firstB = 0; firstB < n - 1; firstB += part) {
      SCOPED_TRACE(testing::Message() << "part " << firstA << ", " << firstB);
      const std::vector<std::uint16_t> triangles =
          PartSkirtTriangles(n, part, firstA, firstB, n * n, n * n + 8 * n);
      ASSERT_EQ(triangles.size(), 4u * part * 6);
      // Each quad (top, next top, next bottom), (top, next bottom, bottom) by its top edge.
      std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> edges;
      for (std::size_t q = 0; q < triangles.size(); q += 6) {
        const TMeshVertex& top = vertices[triangles[q]];
        const TMeshVertex& next = vertices[triangles[q + 1]];
        const TMeshVertex& nextBottom = vertices[triangles[q + 2]];
        const TMeshVertex& bottom = vertices[triangles[q + 5]];
        EXPECT_EQ(triangles[q + 3], triangles[q]);
        EXPECT_EQ(triangles[q + 4], triangles[q + 2]);
        const int a = static_cast<int>(top.x), b = static_cast<int>(top.y);
        const bool alongB = next.x == top.x;
        EXPECT_EQ(top.z, vertices[static_cast<std::size_t>(a * n + b)].z);
        for (const auto& [upper, lower] :
             {std::pair{&top, &bottom}, std::pair{&next, &nextBottom}}) {
          EXPECT_EQ(lower->x, upper->x);
          EXPECT_EQ(lower->y, upper->y);
          const std::optional<float> under = floorAt(a, b, alongB);
          EXPECT_EQ(lower->z, under ? std::min(upper->z, *under) : upper->z);
        }
        edges.insert({{a, b}, {static_cast<int>(next.x), static_cast<int>(next.y)}});
      }
      // Every edge of the part's border, once.
      std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> border;
      for (int k = 0; k < part; ++k) {
        border.insert({{firstA, firstB + k}, {firstA, firstB + k + 1}});
        border.insert({{firstA + part, firstB + k}, {firstA + part, firstB + k + 1}});
        border.insert({{firstA + k, firstB}, {firstA + k + 1, firstB}});
        border.insert({{firstA + k, firstB + part}, {firstA + k + 1, firstB + part}});
      }
      EXPECT_EQ(edges, border);
    }
  }
}

}  // namespace
