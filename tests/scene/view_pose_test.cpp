// The screenshot's camera poses, checked against the geometry they describe and against what
// the window's own start-up and keys give.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <glm/ext/matrix_projection.hpp>
#include <glm/geometric.hpp>

#include "app/view_pose.h"
#include "app/viewer_model.h"
#include "navigation/orbit_camera.h"
#include "navigation/view_input.h"
#include "scene/projection.h"

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;
// The orbit camera keeps 0.025 radians from the vertical.
constexpr double kHighestElevation = 90 - 0.025 / kRadiansPerDegree;

TEST(PlaceOrbitCamera, HomePoseIsHomeItself) {
  std::unique_ptr<Scene> scene = MakeScene();
  ResetViewCamera(*scene->camView);
  const glm::vec3 home = scene->camView->Position();
  scene->camView->SetPosition({1, 2, 3});
  PlaceOrbitCamera(*scene->camView, {0, 30, 30000});
  EXPECT_EQ(scene->camView->Position(), home);
  EXPECT_EQ(scene->camView->Up(), glm::vec3(0, 0, 1));
}

// Azimuth counter-clockwise seen from above, from the -y side; elevation and distance held to
// the camera's limits.
TEST(PlaceOrbitCamera, PositionOnTheSphereAroundTheCentre) {
  const struct {
    OrbitPose asked;
    double azimuth, elevation, distance;  // where the camera ends up
  } cases[] = {
      {{90, 30, 30000}, 90, 30, 30000},    // on the +x side
      {{-90, 10, 5000}, -90, 10, 5000},    // on the -x side
      {{180, -45, 1000}, 180, -45, 1000},  // on the +y side, below the horizon
      {{45 + 720, 0, 75000}, 45, 0, 75000},
      {{0, 90, 30000}, 0, kHighestElevation, 30000},
      {{0, -200, 30000}, 0, -kHighestElevation, 30000},
      {{0, 30, 0}, 0, 30, 100},
      {{30, 30, 1e30}, 30, 30, 75000},
      {{1e30, 30, 30000}, std::remainder(1e30, 360), 30, 30000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.asked.azimuth << "," << c.asked.elevation << "," << c.asked.distance);
    std::unique_ptr<Scene> scene = MakeScene();
    PlaceOrbitCamera(*scene->camView, c.asked);
    const double a = c.azimuth * kRadiansPerDegree;
    const double e = c.elevation * kRadiansPerDegree;
    const glm::dvec3 expected =
        c.distance * glm::dvec3(std::cos(e) * std::sin(a), -std::cos(e) * std::cos(a), std::sin(e));
    const glm::dvec3 got(scene->camView->Position());
    EXPECT_NEAR(glm::distance(got, expected), 0, 2e-5 * c.distance)
        << got.x << " " << got.y << " " << got.z;
  }
}

class PlaceWalkerTest : public testing::Test {
 protected:
  PlaceWalkerTest() : scene(MakeScene()) { StartScene(*scene); }

  // Where the view of camPerson draws a scene point, in pixels of the 500 x 500 view.
  glm::dvec3 Project(const glm::dvec3& point) const {
    const FrameTransforms frame = ComputeFrameTransforms(*scene->camPerson, 500, 500);
    return glm::project(point, frame.modelView, frame.projection, glm::dvec4(frame.viewport));
  }

  std::unique_ptr<Scene> scene;
  GeodataState geodata;
};

TEST_F(PlaceWalkerTest, StartValuesGiveTheStartPose) {
  const glm::vec3 direction = scene->ptPerson->Direction();
  const glm::vec3 up = scene->ptPerson->Up();
  PlaceWalker(*scene->ptPerson, geodata, {16384, 16384, 2000, 0, -20});
  EXPECT_EQ(scene->ptPerson->Position(), glm::vec3(0, 0, 2000));
  EXPECT_LT(glm::distance(scene->ptPerson->Direction(), direction), 1e-6f);
  EXPECT_LT(glm::distance(scene->ptPerson->Up(), up), 1e-6f);
}

// Looking along the heading and pitch with an upright image: a point ahead is drawn at the
// view's centre, one above it higher up, one to the heading's right further right.
TEST_F(PlaceWalkerTest, ViewLooksAlongTheHeadingAndPitch) {
  const struct {
    double heading, pitch;
  } cases[] = {{0, -20}, {90, 0}, {-90, 45}, {180, -89}, {30, 60}, {400, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.heading << "," << c.pitch);
    PlaceWalker(*scene->ptPerson, geodata, {16384, 16384, 2000, c.heading, c.pitch});
    const double h = c.heading * kRadiansPerDegree;
    const double p = c.pitch * kRadiansPerDegree;
    const glm::dvec3 flat(-std::sin(h), std::cos(h), 0);  // counter-clockwise from +y
    const glm::dvec3 ahead =
        glm::dvec3(0, 0, 2000) + 1000.0 * (std::cos(p) * flat + glm::dvec3(0, 0, std::sin(p)));
    const glm::dvec3 centre = Project(ahead);
    EXPECT_NEAR(centre.x, 250, 1e-2);
    EXPECT_NEAR(centre.y, 250, 1e-2);
    // Up on an upright image: in the vertical plane of the view, square to it.
    const glm::dvec3 imageUp = -std::sin(p) * flat + glm::dvec3(0, 0, std::cos(p));
    EXPECT_GT(Project(ahead + 10.0 * imageUp).y, 250 + 1);
    const glm::dvec3 right(flat.y, -flat.x, 0);
    EXPECT_GT(Project(ahead + 10.0 * right).x, 250 + 1);
  }
}

// World x and y through the region's corner, scene z as it is; the HUD then shows them as a
// key in walk mode would.
TEST_F(PlaceWalkerTest, WorldCoordinatesAndTheirHudText) {
  geodata.OriginX = -131072;
  geodata.OriginY = -32768;
  const struct {
    WalkPose pose;
    glm::vec3 position;
    const char* text;
  } cases[] = {
      {{-114688, -16384, 2000, 0, 0}, {0, 0, 2000}, "x=-114688\r\ny=-16384\r\nz=2000"},
      {{-114675.65625, -16000, -5.5, 0, 0},
       {12.34375f, -384, -5.5f},
       "x=-114675.65625\r\ny=-16000\r\nz=-5.5"},
  };
  for (const auto& c : cases) {
    PlaceWalker(*scene->ptPerson, geodata, c.pose);
    EXPECT_EQ(scene->ptPerson->Position(), c.position);
    ShowWalkerPosition(*scene, geodata, '.');
    EXPECT_EQ(scene->txtCoords->Text(), c.text);
  }
}

}  // namespace
