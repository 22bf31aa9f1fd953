#include "scene/world_projection.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/ext/matrix_projection.hpp>

#include "scene/world_labels.h"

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

// What a 24-bit depth buffer stores for the scene point.
std::uint32_t StoredDepth(const FrameTransforms& frame, const glm::dvec3& point) {
  const glm::dvec3 window =
      glm::project(point, frame.modelView, frame.projection, glm::dvec4(frame.viewport));
  return static_cast<std::uint32_t>(std::lround(window.z * ((1 << 24) - 1)));
}

TEST(WorldFrustum, KeepsTheRegionViewsShapeWithTheNearPlaneAtAFixedShareOfTheDistance) {
  for (const float distance : {100.0f, 30000.0f, 500000.0f, 2000000.0f}) {
    SCOPED_TRACE(distance);
    const Orbit orbit(distance);
    for (const auto& [width, height] : {std::pair{500, 500}, std::pair{800, 500}}) {
      const Frustum region = CameraFrustum(orbit.camera, width, height);
      const Frustum world = WorldFrustum(orbit.camera, width, height);
      EXPECT_NEAR(world.nearPlane, distance * kWorldNearPerDistance, distance * 1e-9);
      EXPECT_NEAR(world.top / world.nearPlane, region.top / region.nearPlane, 1e-12);
      EXPECT_NEAR(world.bottom / world.nearPlane, region.bottom / region.nearPlane, 1e-12);
      EXPECT_NEAR(world.right / world.nearPlane, region.right / region.nearPlane, 1e-12);
      EXPECT_NEAR(world.left / world.nearPlane, region.left / region.nearPlane, 1e-12);
      EXPECT_DOUBLE_EQ(world.farPlane, world.nearPlane * kWorldFarPerNear);
    }
  }
}

// Water 5 units above the ground at the target, 500000 units out: the region view's near plane
// stores both at one depth, the world view's tells them apart. Points near the camera and the
// far side of a world from the farthest zoom stay inside the planes.
TEST(WorldFrustum, DepthTellsWaterFromGroundFarOut) {
  const Orbit orbit(500000);
  const glm::dvec3 ground(0, 0, 0), water(0, -5, 0);
  const FrameTransforms region = ComputeFrameTransforms(orbit.camera, 500, 500);
  EXPECT_EQ(StoredDepth(region, ground), StoredDepth(region, water));
  const FrameTransforms world = ComputeWorldFrameTransforms(orbit.camera, 500, 500);
  EXPECT_LT(StoredDepth(world, water), StoredDepth(world, ground));
  EXPECT_GT(StoredDepth(world, {0, 400000, 0}), StoredDepth(world, ground));
  EXPECT_LT(StoredDepth(world, {0, 4000000, 0}), (1u << 24) - 1);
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
