/*
 * Checks how the orbit camera is placed and moved around its target: the home position, pitch,
 * turn, wheel zoom with its bounds, the home distance that fits a whole world, and the
 * straight-down view. Most tests put a camera at home, apply one or more operations and read the
 * position back as distance, polar angle and azimuth, so that a change in one can be told from a
 * change in the others. The fit and straight-down tests also project points or directions through
 * the frame transforms to see what lands on the screen.
 */
#include "navigation/orbit_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "navigation/view_input.h"
#include "scene/projection.h"
#include "scene/world_scale.h"
#include "tests/navigation/started_scene.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(OrbitCameraTest, HomeIsSixtyDegreesDownFromAbove) {
  Camera camera("camView");
  // Position and Up both start away from home, so the reset has to set each of them. Home lies
  // 30000 out at 60 degrees: y is -30000 sin 60 = -25980.76 and z is 30000 cos 60 = 15000.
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
  // From 60 degrees, 150 would pass the lower pole and -150 the upper one, while -60 would land
  // exactly on it. All stop 0.025 radian short, where the azimuth still has a meaning.
  for (const Case& c : {Case{150, kPi - 0.025f}, Case{-150, 0.025f}, Case{-60, 0.025f}}) {
    SCOPED_TRACE(c.degrees);
    Camera camera("camView");
    ResetViewCamera(camera);
    OrbitPitch(camera, c.degrees);
    EXPECT_NEAR(PolarAngle(camera.Position()), c.polar, 1e-4);
    EXPECT_NEAR(Distance(camera.Position()), 30000, 0.02);
    // Near a pole the camera is only about 750 from the vertical axis (30000 sin 0.025), so
    // rounding in x and y weighs more and the tolerance is wider.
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

// Only whole multiples of 120 count, cut toward zero, so 50 and -99 do nothing. Two notches out
// give 30000 x 1.21 = 36300, and two in give 30000 / 1.21 = 24793.39.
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
  // 200 notches amount to a factor of about 1.9e8, far more than the range between the bounds, so
  // the camera ends on the bound itself.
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
  // The pitch and turn must keep the radius, or a camera at the bound would drift past it.
  TurnAboutVertical(*scene->camView, 0.5f);
  EXPECT_NEAR(Distance(scene->camView->Position()), kMaxOrbitDistance, 0.05);
}

TEST(OrbitCameraTest, ZoomInAndOutAgainReturnsWithinTheBounds) {
  struct Case {
    const char* name;
    int steps;  // notches in first (negative) or out first (positive), then back
  };
  // Ten notches in reach about 11566 and nine out about 70738.
  for (const Case& c : {Case{"in then out", -10}, Case{"out then in", 9}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Scene> scene = MakeStartedScene();
    const int delta = c.steps < 0 ? -120 : 120;
    for (int i = 0; i < std::abs(c.steps); ++i)
      FormMouseWheel(*scene, delta);
    const float far = Distance(scene->camView->Position());
    // The way back cancels the way out only if no step was cut short, so the far point must lie
    // strictly between the bounds.
    EXPECT_GT(far, kMinOrbitDistance);
    EXPECT_LT(far, kMaxOrbitDistance);
    for (int i = 0; i < std::abs(c.steps); ++i)
      FormMouseWheel(*scene, -delta);
    EXPECT_NEAR(Distance(scene->camView->Position()), 30000, 0.1);
  }
}

}  // namespace

namespace {

// Where the box's corners land in the view of a camera at home at `distance`: the largest
// of |x| and |y| in normalised device coordinates (inside the view up to 1), and the nearest
// depth in front of the camera.
struct CornerSpread {
  // Above 1, at least one corner is outside the view.
  double ndc = 0;
  double nearestDepth = 0;
};
CornerSpread SpreadOfCorners(const glm::dvec3& low, const glm::dvec3& high, float distance,
                             int width, int height) {
  std::unique_ptr<Scene> scene = MakeStartedScene();  // the camera looks at the origin
  ResetViewCamera(*scene->camView, distance);
  const FrameTransforms frame = ComputeFrameTransforms(*scene->camView, width, height);
  // Starting values that the first corner replaces.
  CornerSpread spread{0, std::numeric_limits<double>::infinity()};
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of corner choose low or high for x, y and z in turn: 5 is binary 101, so high x,
    // low y, high z.
    const glm::dvec4 c(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y,
                       corner & 4 ? high.z : low.z, 1);
    const glm::dvec4 eye = frame.modelView * c;
    const glm::dvec4 clip = frame.projection * eye;
    spread.ndc = std::max({spread.ndc, std::abs(clip.x / clip.w), std::abs(clip.y / clip.w)});
    // The camera looks along -z in eye space, so the depth in front of it is -z.
    spread.nearestDepth = std::min(spread.nearestDepth, -eye.z);
  }
  return spread;
}

TEST(OrbitCameraTest, TheWorldsHomeSeesTheWholeWorldAndNoMore) {
  // A region is 32768 across, so 16 x 14 of them span 262144 and 229376 either side of the origin.
  // The long, tall, wide and narrow cases change which corner and which side of the view limit the
  // distance.
  const struct {
    const char* name;
    glm::dvec3 low, high;
    int width, height;
  } cases[] = {
      {"16 x 14 regions", {-262144, -229376, -150}, {262144, 229376, 3400}, 500, 500},
      {"one region", {-16384, -16384, 0}, {16384, 16384, 2000}, 500, 500},
      {"a long row", {-16384 * 9, -16384, 0}, {16384 * 9, 16384, 500}, 500, 500},
      {"a long column", {-16384, -16384 * 9, 0}, {16384, 16384 * 9, 500}, 500, 500},
      {"a tall box", {-16384, -16384, -40000}, {16384, 16384, 90000}, 500, 500},
      {"a wide view", {-262144, -229376, -150}, {262144, 229376, 3400}, 900, 500},
      {"a narrow view", {-262144, -229376, -150}, {262144, 229376, 3400}, 300, 600},
      {"a long column in a wide view", {-16384, -16384 * 9, 0}, {16384, 16384 * 9, 500}, 900, 500},
      {"a long row in a narrow view", {-16384 * 9, -16384, 0}, {16384 * 9, 16384, 500}, 300, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera("camView");
    const Frustum frustum = CameraFrustum(camera, c.width, c.height);
    const float home = WorldHomeDistance(c.low, c.high, frustum);
    const CornerSpread atHome = SpreadOfCorners(c.low, c.high, home, c.width, c.height);
    EXPECT_LE(atHome.ndc, 1 + 1e-5);
    // A corner nearer than the near plane would be clipped even though it lies within the view's
    // sides.
    EXPECT_GE(atHome.nearestDepth, frustum.nearPlane);
    // The least such distance: a little nearer, a corner leaves the view.
    EXPECT_GT(SpreadOfCorners(c.low, c.high, home * 0.98f, c.width, c.height).ndc, 1);

    const OrbitBounds bounds = WorldOrbitBounds(home);
    EXPECT_EQ(bounds.minDistance, 100);
    // Exact comparison works because doubling a float does not round.
    EXPECT_EQ(bounds.maxDistance, 2 * home);
  }
}

// With home at 600000 the bounds are 100 and 1200000. The first step gives 900000, the second
// would give 1350000 and is held at 1200000, and the last would give 1.2 and is held at 100.
TEST(OrbitCameraTest, ZoomIsHeldWithinTheBoundsGiven) {
  Camera camera("camView");
  const float home = 600000;
  ResetViewCamera(camera, home);
  EXPECT_NEAR(PolarAngle(camera.Position()), kPi / 3, 1e-5);
  EXPECT_NEAR(Azimuth(camera.Position()), -kPi / 2, 1e-5);
  EXPECT_NEAR(Distance(camera.Position()), home, 0.1);
  const OrbitBounds bounds = WorldOrbitBounds(home);
  ScaleTargetDistance(camera, 1.5f, bounds);
  EXPECT_NEAR(Distance(camera.Position()), 900000, 0.5);
  ScaleTargetDistance(camera, 1.5f, bounds);
  EXPECT_NEAR(Distance(camera.Position()), 1200000, 0.5);
  ScaleTargetDistance(camera, 1e-6f, bounds);
  EXPECT_NEAR(Distance(camera.Position()), 100, 1e-3);
  EXPECT_NEAR(Azimuth(camera.Position()), -kPi / 2, 1e-4);
}

}  // namespace

namespace {

// Where world scene x and y grow on the screen of `camera` looking at the origin.
std::pair<glm::dvec2, glm::dvec2> Axes(const Camera& camera) {
  // Both results are dereferenced directly, so this suits cameras that look down on the x and y
  // axes, not along one of them.
  const FrameTransforms frame = ComputeFrameTransforms(camera, 500, 500);
  return {*ScreenDirection(frame, glm::dvec3(0), {1, 0, 0}),
          *ScreenDirection(frame, glm::dvec3(0), {0, 1, 0})};
}

// Straight down with scene +y up the screen, then back off the pole keeping that way up, where
// pitching works again.
TEST(OrbitCameraTest, StraightDownAndBack) {
  // Declared before the camera, which keeps a pointer to it, so it is destroyed after the camera.
  DummyCube target("target");
  Camera camera("camView");
  camera.Target = &target;
  ResetViewCamera(camera);
  // Turned away from home first, so the way up on the screen has to come from the vector given
  // below and not from the old azimuth. That vector has length 2, so its length must not matter.
  TurnAboutVertical(camera, 1.0f);
  LookStraightDown(camera, {0, 2, 0});
  EXPECT_NEAR(camera.Position().x, 0, 1e-3);
  EXPECT_NEAR(camera.Position().y, 0, 1e-3);
  EXPECT_NEAR(camera.Position().z, 30000, 0.02);
  auto [x, y] = Axes(camera);
  EXPECT_NEAR(x.x, 1, 1e-6);
  // Screen y grows downward, so scene +y pointing up the screen reads as -1.
  EXPECT_NEAR(y.y, -1, 1e-6);

  LeaveStraightDown(camera);
  // Looking straight down needs another Up, as +z would lie along the line of sight; leaving must
  // restore +z for pitch and turn to work.
  EXPECT_EQ(camera.Up(), glm::vec3(0, 0, 1));
  EXPECT_NEAR(PolarAngle(camera.Position()), 0.025, 1e-4);
  EXPECT_NEAR(Distance(camera.Position()), 30000, 0.02);
  std::tie(x, y) = Axes(camera);
  EXPECT_NEAR(x.x, 1, 1e-3);
  EXPECT_NEAR(y.y, -1, 1e-3);
  OrbitPitch(camera, 30);
  // The 30 degrees are added to the 0.025 radian at which leaving put the camera.
  EXPECT_NEAR(PolarAngle(camera.Position()), 0.025 + kPi / 6, 1e-4);

  const glm::vec3 before = camera.Position();
  LeaveStraightDown(camera);  // not straight down: nothing
  EXPECT_EQ(camera.Position(), before);
}

}  // namespace
