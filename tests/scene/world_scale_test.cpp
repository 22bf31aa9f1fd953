#include "scene/world_scale.h"

#include <cmath>

#include <gtest/gtest.h>
#include <glm/ext/matrix_projection.hpp>
#include <glm/geometric.hpp>

#include "scene/scene.h"

namespace {

TEST(ScaleBar, TheLongestRoundLengthThatFits) {
  const struct {
    double pixelsPerUnit;
    const char* label;
    double pixels;
  } cases[] = {
      {1, "1 block", 128},          {0.1, "10 blocks", 128},         {0.01, "64 blocks", 81.92},
      {0.004, "1 region", 131.072}, {0.0004, "10 regions", 131.072}, {1e-5, "10 regions", 3.2768},
      {10, "1 block", 1280},  // closer than a block fits: the shortest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixelsPerUnit);
    const ScaleBar bar = ChooseScaleBar(c.pixelsPerUnit, 150);
    EXPECT_EQ(bar.label, c.label);
    EXPECT_NEAR(bar.pixels, c.pixels, 1e-9);
    EXPECT_NEAR(bar.units * c.pixelsPerUnit, bar.pixels, 1e-9);
  }
}

// A camera `distance` from the origin, `elevation` degrees above the horizon on the -y side,
// or straight above with +y up the screen.
FrameTransforms Looking(double distance, double elevation) {
  DummyCube target("target");
  Camera camera("camera");
  camera.Target = &target;
  const double a = elevation * std::acos(-1.0) / 180;
  if (elevation == 90) {
    camera.SetPosition({0, 0, static_cast<float>(distance)});
    camera.SetUp({0, 1, 0});
  } else {
    camera.SetPosition(
        glm::vec3(0, static_cast<float>(-distance * std::cos(a)), distance * std::sin(a)));
    camera.SetUp({0, 0, 1});
  }
  return ComputeFrameTransforms(camera, 500, 400);
}

TEST(ScaleBar, PixelsPerUnitAndAxesAsTheFrameShowsThem) {
  for (const double elevation : {10.0, 30.0, 90.0}) {
    SCOPED_TRACE(elevation);
    const FrameTransforms frame = Looking(5000, elevation);
    // A unit across the screen at the origin.
    const glm::dvec4 viewport(frame.viewport);
    const glm::dvec3 left =
        glm::project(glm::dvec3(-50, 0, 0), frame.modelView, frame.projection, viewport);
    const glm::dvec3 right =
        glm::project(glm::dvec3(50, 0, 0), frame.modelView, frame.projection, viewport);
    EXPECT_NEAR(PixelsPerUnitAt(frame, glm::dvec3(0)), (right.x - left.x) / 100, 1e-4);

    const std::optional<glm::dvec2> x = ScreenDirection(frame, glm::dvec3(0), {1, 0, 0});
    const std::optional<glm::dvec2> y = ScreenDirection(frame, glm::dvec3(0), {0, 1, 0});
    ASSERT_TRUE(x && y);
    EXPECT_NEAR(x->x, 1, 1e-6);
    EXPECT_NEAR(x->y, 0, 1e-6);
    EXPECT_NEAR(y->x, 0, 1e-6);
    EXPECT_NEAR(y->y, -1, 1e-6);  // away from the camera: up the screen
  }
  // Seen end-on: straight down along the line of sight.
  EXPECT_FALSE(ScreenDirection(Looking(5000, 90), glm::dvec3(0), {0, 0, -1}));
}

}  // namespace
