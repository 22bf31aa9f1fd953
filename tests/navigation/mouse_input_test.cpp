/*
 * Feeds presses, moves, wheel turns and double clicks to the view's handlers and checks what they
 * do to the orbit camera, the walker, the coordinate text and the marker sphere. The fixture holds
 * a started scene, the transforms of a 500 x 500 view and the navigation state that carries the
 * last pointer position between events. The camera passed as shown decides whether a left drag
 * orbits or turns the walker; with the orbit camera shown and nothing held, a move probes the
 * container instead. The probe runs against two container contents, and its ray and sphere
 * arithmetic is also tested without a scene.
 */
#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "geodata/mesh_builder.h"
#include "navigation/pointer_probe.h"
#include "navigation/view_input.h"
#include "navigation/walker.h"
#include "tests/navigation/started_scene.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180;

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Heading and elevation of the way the walker's view looks (its Up), in degrees.
float ViewHeading(const SceneObject& walker) {
  // Only the horizontal part of Up counts, so a tilt that stays short of the vertical leaves the
  // heading as it was.
  return std::atan2(walker.Up().y, walker.Up().x) / kDegree;
}

class MouseInputTest : public ::testing::Test {
 protected:
  // A move from the view's centre by (dx, dy) with `shift` held, on the shown camera.
  void Move(const Camera* shown, TShiftState shift, int dx, int dy) {
    // The press sets the point the move is measured from, so the drag is exactly (dx, dy) even
    // when an earlier case left nav at another pixel.
    GLSceneViewer1MouseDown(nav, 250, 250);
    GLSceneViewer1MouseMove(nav, *scene, shown, frame, shift, 250 + dx, 250 + dy);
  }

  std::unique_ptr<Scene> scene = MakeStartedScene();
  // Initialised from scene, so it must stay declared after it. It is computed once and does not
  // follow a camera that moves or a scene that is replaced later.
  FrameTransforms frame = ComputeFrameTransforms(*scene->camView, 500, 500);
  NavigationState nav;
};

// A left drag turns 1/80 radian per pixel and a right drag 1/40. Only the left button pitches, by
// half a degree per pixel, and dragging up increases the polar angle.
TEST_F(MouseInputTest, OrbitDragsByButton) {
  struct Case {
    const char* name;
    TShiftState shift;
    int dx, dy;
    float turn;   // radians counter-clockwise seen from above
    float pitch;  // radians of polar angle
  };
  // The 300 px drags ask for 150 degrees from a home at 60. Up would reach 210 and is held 0.025
  // radian short of the lower pole; down would reach -90 and is held 0.025 off the upper one. The
  // expected pitch is therefore the stop minus the home angle, pi/3.
  const Case cases[] = {
      {"left 80 px right", ssLeft, 80, 0, 1, 0},
      {"right 80 px right", ssRight, 80, 0, 2, 0},
      {"left and right act as left", ssLeft | ssRight, 80, 0, 1, 0},
      {"left with Shift and Ctrl", ssLeft | ssShift | ssCtrl, 80, 0, 1, 0},
      {"left 20 px up", ssLeft, 0, -20, 0, 10 * kDegree},
      {"left 1 px up", ssLeft, 0, -1, 0, 0.5f * kDegree},
      {"left 3 px down", ssLeft, 0, 3, 0, -1.5f * kDegree},
      {"left diagonal", ssLeft, -40, 20, -0.5f, -10 * kDegree},
      {"left 3 px right, 1 px down", ssLeft, 3, 1, 3.0f / 80, -0.5f * kDegree},
      {"right 1 px left", ssRight, -1, 0, -1.0f / 40, 0},
      {"right 3 px right", ssRight, 3, 0, 3.0f / 40, 0},
      {"right 20 px up turns nothing", ssRight, 0, -20, 0, 0},
      {"left 300 px up stops below", ssLeft, 0, -300, 0, kPi - 0.025f - kPi / 3},
      {"left 300 px down stops above", ssLeft, 0, 300, 0, 0.025f - kPi / 3},
      {"middle only", ssMiddle, 80, -20, 0, 0},
      {"Shift only", ssShift, 80, -20, 0, 0},
      {"Ctrl and Alt only", ssCtrl | ssAlt, 80, -20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one scene, so each has to start again from home.
    ResetViewCamera(*scene->camView);
    // A probe that misses empties this text, so after an 80 px drag, far outside the sphere,
    // finding it intact shows that no probe ran.
    scene->txtCoords->SetText("0123456789");
    const glm::vec3 home = scene->camView->Position();
    Move(scene->camView, c.shift, c.dx, c.dy);
    const glm::vec3 p = scene->camView->Position();
    EXPECT_NEAR(Azimuth(p) - Azimuth(home), c.turn, 1e-4);
    EXPECT_NEAR(PolarAngle(p) - PolarAngle(home), c.pitch, 1e-4);
    EXPECT_NEAR(Distance(p), 30000, 0.05);
    EXPECT_EQ(nav.FLastX, 250 + c.dx);
    EXPECT_EQ(nav.FLastY, 250 + c.dy);
    EXPECT_EQ(scene->txtCoords->Text(), "0123456789");  // no probe with anything held
  }
}

// Covers both a drag and a free move, as the two take different paths through the move handler.
TEST_F(MouseInputTest, OrbitMovesLeaveTheWalkerAlone) {
  const glm::vec3 up = scene->ptPerson->Up();
  Move(scene->camView, ssLeft, 30, 40);
  Move(scene->camView, 0, 30, 40);
  EXPECT_EQ(scene->ptPerson->Up(), up);
}

// The walker turns a tenth of a degree per pixel, and only while the left button is among those
// held; other buttons and keys neither start nor stop it.
TEST_F(MouseInputTest, WalkModeLeftDragTurnsTheWalkerOnly) {
  struct Case {
    const char* name;
    TShiftState shift;
    int dx, dy;
    float turn;  // degrees of heading, counter-clockwise seen from above
    float down;  // degrees the view tilts downward
    bool turns;
  };
  const Case cases[] = {
      {"left 10 px right", ssLeft, 10, 0, 1, 0, true},
      {"left 1 px left", ssLeft, -1, 0, -0.1f, 0, true},
      {"left 3 px right", ssLeft, 3, 0, 0.3f, 0, true},
      {"left 1 px up", ssLeft, 0, -1, 0, 0.1f, true},
      {"left 3 px down", ssLeft, 0, 3, 0, -0.3f, true},
      {"left 47 px left, 29 px down", ssLeft, -47, 29, -4.7f, -2.9f, true},
      {"left with Shift", ssLeft | ssShift, 10, 0, 1, 0, true},
      {"left with Ctrl and right", ssLeft | ssCtrl | ssRight, -20, 0, -2, 0, true},
      {"right only", ssRight, 10, 10, 0, 0, false},
      {"middle only", ssMiddle, 10, 10, 0, 0, false},
      {"no button", 0, 10, 10, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs an unturned walker, and the expected one below is built from an equally
    // fresh scene.
    scene = MakeStartedScene();
    const glm::vec3 orbit = scene->camView->Position();
    const float heading = ViewHeading(*scene->ptPerson);
    Move(scene->camPerson, c.shift, c.dx, c.dy);
    EXPECT_EQ(scene->camView->Position(), orbit);
    // The move with no button ends 14 px from the centre, outside the sphere's 10.9 px, so a probe
    // would have emptied the text: walk mode does not probe.
    EXPECT_EQ(scene->txtCoords->Text(), "0123456789");
    EXPECT_NEAR(ViewHeading(*scene->ptPerson) - heading, c.turn, 1e-3);
    // The yaw comes before the tilt; on a diagonal drag the other order ends elsewhere.
    std::unique_ptr<Scene> expected = MakeStartedScene();
    if (c.turns) {
      // Yaw counts clockwise as positive while turn is counter-clockwise, hence the minus sign.
      Yaw(*expected->ptPerson, -c.turn);
      Tilt(*expected->ptPerson, c.down);
    }
    // Up and Direction together fix the whole orientation, so a stray roll would show here even if
    // the heading were right.
    ExpectNear(scene->ptPerson->Up(), expected->ptPerson->Up(), 1e-6f);
    ExpectNear(scene->ptPerson->Direction(), expected->ptPerson->Direction(), 1e-6f);
    // The last position advances even in the cases that turn nothing; otherwise a later drag would
    // start with a jump.
    EXPECT_EQ(nav.FLastX, 250 + c.dx);
  }
}

TEST_F(MouseInputTest, WalkModeDragUpTiltsTheViewDown) {
  // The arcsine of Up's z is the elevation because Up has unit length.
  const float before = std::asin(scene->ptPerson->Up().z) / kDegree;
  Move(scene->camPerson, ssLeft, 0, -10);
  EXPECT_NEAR(std::asin(scene->ptPerson->Up().z) / kDegree, before - 1, 1e-3);
}

TEST_F(MouseInputTest, WheelAndDoubleClickInWalkModeMoveTheOrbitCameraOnly) {
  const glm::vec3 position = scene->ptPerson->Position();
  const glm::vec3 up = scene->ptPerson->Up();
  FormMouseWheel(*scene, 120);
  // One notch of 120 scales the distance by 1.1, from 30000 to 33000.
  EXPECT_NEAR(Distance(scene->camView->Position()), 33000, 0.01);
  // Moves the camera off the home angle too, so the double click has to restore both angle and
  // distance.
  OrbitPitch(*scene->camView, 20);
  GLSceneViewer1DblClick(*scene);
  EXPECT_NEAR(scene->camView->Position().y, -25980.76, 0.01);
  EXPECT_NEAR(scene->camView->Position().z, 15000, 0.01);
  EXPECT_EQ(scene->ptPerson->Position(), position);
  EXPECT_EQ(scene->ptPerson->Up(), up);
}

TEST_F(MouseInputTest, CameraSwapAlternates) {
  Camera* shown = acCamSwapExecute(*scene, scene->camView);
  EXPECT_EQ(shown, scene->camPerson);
  EXPECT_EQ(acCamSwapExecute(*scene, shown), scene->camView);
}

// The container's first child as before any file, and as after one with the water hidden.
enum class Contents { Placeholder, TerrainWaterHidden };
const char* Name(Contents contents) {
  return contents == Contents::Placeholder ? "Placeholder" : "TerrainWaterHidden";
}
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of Contents.
void PrintTo(Contents contents, std::ostream* out) {
  *out << Name(contents);
}

class PointerProbeTest : public MouseInputTest, public ::testing::WithParamInterface<Contents> {
 protected:
  void SetUp() override {
    if (GetParam() == Contents::TerrainWaterHidden) {
      auto geodata = std::make_unique<GeodataState>();
      scene->Container->DeleteChildren();
      // The water goes in first because the probe tests the container's first child; being hidden
      // must not stop it from being hit.
      scene->Container->AddChild(std::make_unique<Mesh>("water", BuildTerrainMesh(*geodata, true)))
          .SetVisible(false);
      scene->Container->AddChild(
          std::make_unique<Mesh>("ground", BuildTerrainMesh(*geodata, false)));
    }
  }
};

// The limit is a circle, not a square: (243, 258) is 7 and 8 px off, 10.6 px away, and hits, while
// (242, 242) is 8 and 8 px off, 11.3 px away, and misses.
TEST_P(PointerProbeTest, HitsOnlyNearTheViewCentre) {
  struct Case {
    int x, y;
    bool hit;
  };
  // The bounding sphere (radius 866 at distance 30000) shows about 10.9 px wide around the
  // centre of the 500 x 500 view.
  const Case cases[] = {{250, 250, true},  {260, 250, true},  {250, 240, true},
                        {243, 258, true},  {262, 250, false}, {250, 238, false},
                        {242, 242, false}, {0, 0, false},     {-10, 700, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    scene->txtCoords->SetText("0123456789");
    // A place no hit can produce, so a miss is seen to leave the marker where it was.
    scene->GLSphere1->SetPosition({7, 7, 7});
    GLSceneViewer1MouseMove(nav, *scene, scene->camView, frame, 0, c.x, c.y);
    if (c.hit) {
      EXPECT_EQ(scene->txtCoords->Text(), "0123456789");
      EXPECT_LE(glm::length(scene->GLSphere1->Position()), 0.000867f);
    } else {
      EXPECT_EQ(scene->txtCoords->Text(), "");
      EXPECT_EQ(scene->GLSphere1->Position(), glm::vec3(7, 7, 7));
    }
    EXPECT_EQ(scene->camView->Position(), glm::vec3(frame.cameraPosition));
  }
}

TEST_P(PointerProbeTest, MarkerGoesWhereTheRayMeetsTheSphere) {
  // The pick ray through a point above the centre meets the sphere higher up than the ray
  // through a point below it; view y grows downward.
  GLSceneViewer1MouseMove(nav, *scene, scene->camView, frame, 0, 250, 244);
  const glm::vec3 upper = scene->GLSphere1->Position();
  GLSceneViewer1MouseMove(nav, *scene, scene->camView, frame, 0, 250, 256);
  const glm::vec3 lower = scene->GLSphere1->Position();
  // The margin rejects a marker that lands at the same height for both rays.
  EXPECT_GT(upper.z, lower.z + 0.0002f);
  EXPECT_NEAR(upper.x, 0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Contents, PointerProbeTest,
                         ::testing::Values(Contents::Placeholder, Contents::TerrainWaterHidden),
                         [](const ::testing::TestParamInfo<Contents>& param) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must be unique within the suite.
                           return Name(param.param);
                         });

TEST_F(MouseInputTest, ProbeOnAnEmptyContainerMisses) {
  scene->Container->DeleteChildren();
  // The centre pixel hits whenever the container has a child, so only the empty container can
  // explain this miss.
  Move(scene->camView, 0, 0, 0);
  EXPECT_EQ(scene->txtCoords->Text(), "");
}

TEST(RayHitsBoundingSphereTest, CrossingsOfTheUnitCubesSphere) {
  // A mesh at (11, 20, 0) in the world through its parent's position.
  DummyCube parent("parent");
  parent.SetPosition({10, 20, 0});
  // The mesh has no vertices: the sphere tested is that of the unit cube, whatever the mesh holds.
  SceneObject& mesh = parent.AddChild(std::make_unique<Mesh>("mesh", std::vector<TMeshVertex>{}));
  mesh.SetPosition({1, 0, 0});
  const glm::vec3 centre{11, 20, 0};
  const float r = glm::length(glm::vec3(0.5f));  // the sphere's radius, about 0.866

  struct Case {
    const char* name;
    glm::vec3 start, direction;
    bool hit;
    glm::vec3 at;
  };
  // Starts and crossings are relative to the sphere's centre. From inside at x = 0.1, the ray
  // along y leaves at the square root of 0.75 - 0.01, about 0.860. A ray that just touches counts
  // as a hit, but only ahead of its start.
  const Case cases[] = {
      {"from outside: enters", {-5, 0, 0}, {1, 0, 0}, true, {-r, 0, 0}},
      {"from inside: leaves", {0.1f, 0, 0}, {0, 1, 0}, true, {0.1f, std::sqrt(r * r - 0.01f), 0}},
      {"sphere behind", {5, 0, 0}, {1, 0, 0}, false, {}},
      {"passes beside", {-5, 1, 0}, {1, 0, 0}, false, {}},
      {"touches ahead", {-5, 0, r}, {1, 0, 0}, true, {0, 0, r}},
      {"touches behind", {5, 0, r}, {1, 0, 0}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto hit = RayHitsBoundingSphere(mesh, centre + c.start, c.direction);
    // Must be an ASSERT, since the lines below dereference hit.
    ASSERT_EQ(hit.has_value(), c.hit);
    if (c.hit) {
      EXPECT_NEAR(glm::length(*hit - (centre + c.at)), 0, 1e-5);
    }
  }
}

}  // namespace
