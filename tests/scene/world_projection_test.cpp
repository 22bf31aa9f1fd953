#include "scene/world_projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <glm/ext/matrix_projection.hpp>

#include "scene/world_labels.h"
#include "world/world_frame.h"

namespace {

// A camera `distance` units from its target at the origin, looking along +y.
struct Orbit {
  explicit Orbit(float distance) {
    camera.Target = &target;
    camera.SetPosition({0, -distance, 0});
    camera.SetUp({0, 0, 1});
  }
  DummyCube target{"target"};
  Camera camera{"camera"};
};

TEST(WorldFrustum, KeepsTheRegionViewsShapeWithTheNearPlaneAtOneUnit) {
  for (const float distance : {100.0f, 30000.0f, 500000.0f, 2000000.0f}) {
    SCOPED_TRACE(distance);
    const Orbit orbit(distance);
    for (const auto& [width, height] : {std::pair{500, 500}, std::pair{800, 500}}) {
      const Frustum region = CameraFrustum(orbit.camera, width, height);
      const Frustum world = WorldFrustum(orbit.camera, width, height);
      EXPECT_EQ(world.nearPlane, kWorldNearPlane);
      EXPECT_NEAR(world.top / world.nearPlane, region.top / region.nearPlane, 1e-12);
      EXPECT_NEAR(world.bottom / world.nearPlane, region.bottom / region.nearPlane, 1e-12);
      EXPECT_NEAR(world.right / world.nearPlane, region.right / region.nearPlane, 1e-12);
      EXPECT_NEAR(world.left / world.nearPlane, region.left / region.nearPlane, 1e-12);
    }
  }
}

// The depth a 32-bit float buffer stores for a point `distance` units straight ahead.
float StoredDepth(const glm::dmat4& projection, double distance) {
  const glm::dvec4 clip = projection * glm::dvec4(0, 0, -distance, 1);
  return static_cast<float>(clip.z / clip.w);
}

// How much farther than `distance` a point must lie to store another depth.
double DepthStep(const glm::dmat4& projection, double distance) {
  const float depth = StoredDepth(projection, distance);
  double low = 0, high = distance * 1e-9;
  while (StoredDepth(projection, distance + high) == depth)
    high *= 2;
  for (int k = 0; k < 60; ++k) {
    const double middle = (low + high) / 2;
    (StoredDepth(projection, distance + middle) == depth ? low : high) = middle;
  }
  return high;
}

// The poses bench-world draws, and a far pivot seen from low over the ground, over a world of
// 16 x 14 regions lying at height 0 around the origin. Over every pixel whose line of sight
// meets the ground, the near plane lies no farther than the nearest point seen, and depth
// steps at the farthest point seen are at most 1e-4 of its distance.
TEST(WorldFrustum, DepthIsPreciseFromTheNearestPointSeenToTheFarthest) {
  const double halfX = 8 * kRegionSize, halfY = 7 * kRegionSize;
  const glm::dvec3 corner(-halfX + kRegionSize / 2, halfY - kRegionSize / 2, 0);
  struct Pose {
    const char* name;
    glm::dvec3 pivot, camera;  // the camera from the pivot
  };
  const double home = 700000, elevation = glm::radians(30.0);
  const Pose poses[] = {
      {"home", {0, 0, 0}, {0, -home * std::cos(elevation), home * std::sin(elevation)}},
      {"high over a corner", corner, {0, -20000, 60000}},
      {"low over a shore", {0, 0, 0}, {0, -1500, 600}},
      {"low in a valley", {0, 0, 0}, {0, -2000, 500}},
      {"along the long side", {0, 0, 0}, {halfX - 4000, 0, 2000}},
      {"straight down near a corner", corner, {0, -1, 3000}},
      {"far pivot, low", {0, 200000, 0}, {0, -258000, 300}},
  };
  for (const Pose& pose : poses) {
    SCOPED_TRACE(pose.name);
    DummyCube pivot("pivot");
    pivot.SetPosition(glm::vec3(pose.pivot));
    Camera& camera = pivot.AddChild(std::make_unique<Camera>("camera"));
    camera.Target = &pivot;
    camera.SetPosition(glm::vec3(pose.camera));
    camera.SetUp({0, 0, 1});
    const FrameTransforms frame = ComputeWorldFrameTransforms(camera, 500, 500);
    double nearest = INFINITY, farthest = 0;
    for (int x = 0; x < 500; x += 10) {
      for (int y = 0; y < 500; y += 10) {
        // From the camera itself, not the near plane: what the near plane clips counts.
        const glm::dvec3 from = frame.cameraPosition;
        const glm::dvec3 to = ScreenToWorld(frame, {x + 0.5, y + 0.5, 1.0});
        if ((from.z > 0) == (to.z > 0)) continue;
        const glm::dvec3 ground = from + (to - from) * (from.z / (from.z - to.z));
        if (std::abs(ground.x) > halfX || std::abs(ground.y) > halfY) continue;
        const double distance = glm::length(ground - frame.cameraPosition);
        nearest = std::min(nearest, distance);
        farthest = std::max(farthest, distance);
      }
    }
    ASSERT_GT(farthest, 0);
    const Frustum frustum = WorldFrustum(camera, 500, 500);
    EXPECT_LE(frustum.nearPlane, nearest);
    const double step = DepthStep(WorldDepthProjection(frustum), farthest);
    EXPECT_LE(step, 1e-4 * farthest) << "at " << farthest;
  }
}

// The drawn projection keeps the frame's x and y, and stores 1 on the near plane and less
// farther out, however far: points in front of the camera are never clipped behind.
TEST(WorldDepthProjection, KeepsTheFramesPixelsAndReversesDepth) {
  const Orbit orbit(500000);
  const FrameTransforms frame = ComputeWorldFrameTransforms(orbit.camera, 500, 500);
  const glm::dmat4 drawn = WorldDepthProjection(WorldFrustum(orbit.camera, 500, 500));
  for (const glm::dvec3& eye : {glm::dvec3(3, -2, -10), glm::dvec3(-4e5, 1e5, -1e6)}) {
    const glm::dvec4 a = frame.projection * glm::dvec4(eye, 1), b = drawn * glm::dvec4(eye, 1);
    EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-12);
    EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-12);
  }
  EXPECT_FLOAT_EQ(StoredDepth(drawn, kWorldNearPlane), 1);
  EXPECT_GT(StoredDepth(drawn, 1e9), 0);
  EXPECT_LT(StoredDepth(drawn, 1e9), StoredDepth(drawn, 1e8));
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
