#include "navigation/orbit_camera.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "navigation/view_input.h"
#include "tests/navigation/started_scene.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(OrbitCameraTest, HomeIsSixtyDegreesDownFromAbove) {
  Camera camera("camView");
  camera.SetPosition({123, -456, 789});
  camera.SetUp({1, 0, 0});
  ResetViewCamera(camera);
  EXPECT_NEAR(camera.Position().x, 0, 1e-3);
  EXPECT_NEAR(camera.Position().y, -25980.76, 0.01);
  EXPECT_NEAR(camera.Position().z, 15000, 0.01);
  EXPECT_EQ(camera.Up(), glm::vec3(0, 0, 1));
}

TEST(OrbitCameraTest, PitchIsHeldOffBothPoles) {
  struct Case {
    float degrees;
    float polar;
  };
  for (const Case& c : {Case{150, kPi - 0.025f}, Case{-150, 0.025f}, Case{-60, 0.025f}}) {
    SCOPED_TRACE(c.degrees);
    Camera camera("camView");
    ResetViewCamera(camera);
    OrbitPitch(camera, c.degrees);
    EXPECT_NEAR(PolarAngle(camera.Position()), c.polar, 1e-4);
    EXPECT_NEAR(Distance(camera.Position()), 30000, 0.02);
    EXPECT_NEAR(Azimuth(camera.Position()), -kPi / 2, 1e-3);
  }
}

TEST(OrbitCameraTest, TurnKeepsHeightAndDistance) {
  Camera camera("camView");
  ResetViewCamera(camera);
  TurnAboutVertical(camera, 1);  // clockwise seen from above
  EXPECT_NEAR(Azimuth(camera.Position()), -kPi / 2 - 1, 1e-5);
  EXPECT_FLOAT_EQ(camera.Position().z, 15000);
  EXPECT_NEAR(Distance(camera.Position()), 30000, 0.02);
}

TEST(OrbitCameraTest, WheelScalesDistanceByWholeSteps) {
  struct Case {
    int delta;
    float distance;
  };
  for (const Case& c : {Case{50, 30000}, Case{-99, 30000}, Case{120, 33000}, Case{-120, 27272.727f},
                        Case{240, 36300}, Case{-240, 24793.39f}}) {
    SCOPED_TRACE(c.delta);
    std::unique_ptr<Scene> scene = MakeStartedScene();
    const glm::vec3 home = scene->camView->Position();
    FormMouseWheel(*scene, c.delta);
    const glm::vec3 p = scene->camView->Position();
    EXPECT_NEAR(Distance(p), c.distance, 0.01);
    EXPECT_NEAR(PolarAngle(p), PolarAngle(home), 1e-6);
    EXPECT_NEAR(Azimuth(p), Azimuth(home), 1e-6);
  }
}

TEST(OrbitCameraTest, ZoomStopsAtItsBoundsAndKeepsTheDirection) {
  std::unique_ptr<Scene> scene = MakeStartedScene();
  const glm::vec3 home = scene->camView->Position();
  for (int i = 0; i < 200; ++i)
    FormMouseWheel(*scene, -120);
  EXPECT_NEAR(Distance(scene->camView->Position()), kMinOrbitDistance, 1e-3);
  EXPECT_NEAR(PolarAngle(scene->camView->Position()), PolarAngle(home), 1e-5);
  for (int i = 0; i < 200; ++i)
    FormMouseWheel(*scene, 120);
  EXPECT_NEAR(Distance(scene->camView->Position()), kMaxOrbitDistance, 0.01);
  EXPECT_NEAR(Azimuth(scene->camView->Position()), Azimuth(home), 1e-5);

  // Drags still work at a bound.
  OrbitPitch(*scene->camView, 10);
  TurnAboutVertical(*scene->camView, 0.5f);
  EXPECT_NEAR(Distance(scene->camView->Position()), kMaxOrbitDistance, 0.05);
}

TEST(OrbitCameraTest, ZoomInAndOutAgainReturnsWithinTheBounds) {
  struct Case {
    const char* name;
    int steps;  // notches in first (negative) or out first (positive), then back
  };
  for (const Case& c : {Case{"in then out", -10}, Case{"out then in", 9}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Scene> scene = MakeStartedScene();
    const int delta = c.steps < 0 ? -120 : 120;
    for (int i = 0; i < std::abs(c.steps); ++i)
      FormMouseWheel(*scene, delta);
    const float far = Distance(scene->camView->Position());
    EXPECT_GT(far, kMinOrbitDistance);
    EXPECT_LT(far, kMaxOrbitDistance);
    for (int i = 0; i < std::abs(c.steps); ++i)
      FormMouseWheel(*scene, -delta);
    EXPECT_NEAR(Distance(scene->camView->Position()), 30000, 0.1);
  }
}

}  // namespace
