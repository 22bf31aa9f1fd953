/*
 * Checks how the walker moves and turns, first by calling the walker functions directly, then by
 * sending keys through FormKeyDown. The walker's Up is the way the view looks, while forward moves
 * follow the horizontal part of its Direction, and several expectations rest on that split. In the
 * key tests a press can move the walker and rewrite the coordinate text, but only while the shown
 * camera is the walker's; the tests read both results back from the scene. gtest builds a fresh
 * fixture for each of those tests, so no pose carries over.
 */
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "navigation/view_input.h"
#include "navigation/walker.h"
#include "tests/navigation/started_scene.h"

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180;

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Heading and elevation of the way the walker's view looks (its Up), in degrees.
float ViewHeading(const SceneObject& walker) {
  // The result wraps at 180 degrees and swings round by 180 when a tilt carries the view past the
  // vertical, so compare headings only between poses on the same side.
  return std::atan2(walker.Up().y, walker.Up().x) / kDegree;
}
float ViewElevation(const SceneObject& walker) {
  // Needs Up to be of unit length; at the start pose Up.z = -0.342 gives -20.
  return std::asin(walker.Up().z) / kDegree;
}

TEST(WalkerTest, StartPoseFacesPlusYTwentyDegreesDown) {
  std::unique_ptr<Scene> scene = MakeStartedScene();
  DummyCube& walker = *scene->ptPerson;
  ExpectNear(walker.Direction(), {0, 0.342020f, 0.939693f}, 1e-6f);
  ExpectNear(walker.Up(), {0, 0.939693f, -0.342020f}, 1e-6f);
  Advance(walker, 100);  // along H = (0, 1, 0)
  ExpectNear(walker.Position(), {0, 100, 2000}, 1e-4f);
  SideStep(walker, 100);  // along S = (1, 0, 0)
  ExpectNear(walker.Position(), {100, 100, 2000}, 1e-4f);
  Rise(walker, -50);
  ExpectNear(walker.Position(), {100, 100, 1950}, 1e-4f);
}

TEST(WalkerTest, FullTurnInDegreeStepsRestoresHeadingAndSinksTheView) {
  std::unique_ptr<Scene> scene = MakeStartedScene();
  DummyCube& walker = *scene->ptPerson;
  const float heading = ViewHeading(walker);
  for (int i = 0; i < 360; ++i)
    Yaw(walker, 1);
  EXPECT_NEAR(ViewHeading(walker), heading, 0.001);
  // Yaw does not hold the elevation exactly: 360 steps add up to about one degree, from -20 to
  // -21, though a single step stays within 0.01.
  EXPECT_NEAR(ViewElevation(walker), -21, 0.1);
  EXPECT_NEAR(glm::dot(walker.Direction(), walker.Up()), 0, 1e-6);
}

TEST(WalkerTest, YawTurnsClockwiseAndTiltDownward) {
  std::unique_ptr<Scene> scene = MakeStartedScene();
  DummyCube& walker = *scene->ptPerson;
  Yaw(walker, 1);
  // The heading starts at 90 degrees, facing +y, so a positive yaw of 1 lowers it to 89.
  EXPECT_NEAR(ViewHeading(walker), 89, 1e-3);
  EXPECT_NEAR(ViewElevation(walker), -20, 0.01);
  const float heading = ViewHeading(walker);
  const float elevation = ViewElevation(walker);
  Tilt(walker, 10);
  EXPECT_NEAR(ViewElevation(walker), elevation - 10, 1e-3);
  EXPECT_NEAR(ViewHeading(walker), heading, 1e-3);
}

TEST(WalkerTest, UpsideDownYawKeepsItsSense) {
  std::unique_ptr<Scene> scene = MakeStartedScene();
  DummyCube& walker = *scene->ptPerson;
  Tilt(walker, 100);  // through straight down: the image is upside down
  // The tilt takes Direction from 70 degrees above the horizon to 30 below, so z is about -0.5.
  // Its horizontal part still points to +y, while that of Up has flipped to -y.
  ASSERT_LT(walker.Direction().z, 0);
  const float heading = std::atan2(walker.Direction().y, walker.Direction().x);
  Yaw(walker, -5);  // a drag to the right
  EXPECT_NEAR(std::atan2(walker.Direction().y, walker.Direction().x) - heading, 5 * kDegree, 1e-4);
}

// A vertical Direction has no horizontal part to move along, and scaling that to unit length would
// divide zero by zero. The exact comparison demands an untouched position, with no NaN; Rise works
// along z and still moves.
TEST(WalkerTest, VerticalDirectionLeavesHorizontalMovesInPlace) {
  for (const glm::vec3 direction : {glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)}) {
    DummyCube walker("ptPerson");
    walker.SetPosition({1, 2, 3});
    walker.SetPose(direction, {0, 1, 0});
    Advance(walker, 100);
    SideStep(walker, -100);
    EXPECT_EQ(walker.Position(), glm::vec3(1, 2, 3));
    Rise(walker, 10);
    EXPECT_EQ(walker.Position(), glm::vec3(1, 2, 13));
  }
}

class WalkKeysTest : public ::testing::Test {
 protected:
  void Press(int key, HeldModifiers held = {}, char separator = '.') {
    FormKeyDown(*scene, shown, *geodata, key, held, separator);
  }
  // Skips index line breaks to reach the line, counted from 0. The line must exist: a failed find
  // gives npos, and adding 2 wraps that round to 1.
  std::string Line(int index) const {
    const std::string& text = scene->txtCoords->Text();
    std::size_t begin = 0;
    for (int i = 0; i < index; ++i)
      begin = text.find("\r\n", begin) + 2;
    // On the last line find returns npos, and substr cuts the huge count at the end of the text.
    return text.substr(begin, text.find("\r\n", begin) - begin);
  }

  std::unique_ptr<Scene> scene = MakeStartedScene();
  std::unique_ptr<GeodataState> geodata = std::make_unique<GeodataState>();
  // Initialised from scene, which must therefore stay declared above it.
  const Camera* shown = scene->camPerson;
};

TEST_F(WalkKeysTest, CoordinatesBeforeAnyFile) {
  Press(kKeyHome);
  EXPECT_EQ(scene->txtCoords->Text(), "x=16384\r\ny=16384\r\nz=2000");
  Press(kKeyUp);
  ExpectNear(scene->ptPerson->Position(), {0, 100, 2000}, 1e-4f);
  // The text shows y falling as scene y grows: 16384 - 100 = 16284.
  EXPECT_EQ(scene->txtCoords->Text(), "x=16384\r\ny=16284\r\nz=2000");
}

TEST_F(WalkKeysTest, CoordinatesWithARegionCorner) {
  geodata->OriginX = -131072;
  geodata->OriginY = -32768;
  Press(kKeyEnd);
  EXPECT_EQ(scene->txtCoords->Text(), "x=-114688\r\ny=-16384\r\nz=2000");
  scene->ptPerson->SetPosition({12.34f, 0, 2000});
  Press(kKeyEnd);
  // The sum -114675.66 lies between floats 1/128 apart; the nearest is -114675.65625.
  EXPECT_EQ(Line(0), "x=-114675.65625");
  Press(kKeyEnd, {}, ',');
  EXPECT_EQ(Line(0), "x=-114675,65625");
}

TEST_F(WalkKeysTest, StepLengthByHeldModifiers) {
  struct Case {
    const char* name;
    HeldModifiers held;
    float step;
  };
  // Shift outranks Ctrl: with both held the step is 10, not 1.
  const Case cases[] = {{"none", {false, false}, 100},
                        {"Shift", {true, false}, 10},
                        {"Ctrl", {false, true}, 1},
                        {"Shift and Ctrl", {true, true}, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene->ptPerson->SetPosition({0, 0, 2000});
    Press(kKeyUp, c.held);
    Press(kKeyRight, c.held);
    Press(kKeyPageUp, c.held);
    ExpectNear(scene->ptPerson->Position(), {c.step, c.step, 2000 + c.step}, 1e-4f);
  }
}

TEST_F(WalkKeysTest, OppositeKeysReturnTheWalker) {
  struct Case {
    const char* name;
    int there, back;
  };
  const Case cases[] = {{"Up, Down", kKeyUp, kKeyDown},
                        {"Left, Right", kKeyLeft, kKeyRight},
                        {"Page Up, Page Down", kKeyPageUp, kKeyPageDown}};
  Yaw(*scene->ptPerson, 37);  // a heading off the axes
  for (const Case& c : cases) {
    for (const HeldModifiers held :
         {HeldModifiers{}, HeldModifiers{true, false}, HeldModifiers{false, true}}) {
      SCOPED_TRACE(testing::Message()
                   << c.name << " shift " << held.shift << " ctrl " << held.ctrl);
      scene->ptPerson->SetPosition({1234.5f, -678.25f, 2000});
      Press(c.there, held);
      // Without this check a key that did nothing would pass as a perfect return.
      EXPECT_NE(scene->ptPerson->Position(), glm::vec3(1234.5f, -678.25f, 2000));
      Press(c.back, held);
      // Floats near 1234.5 are about 0.00012 apart, so the way back may miss by a rounding step.
      ExpectNear(scene->ptPerson->Position(), {1234.5f, -678.25f, 2000}, 2e-4f);
    }
  }
}

TEST_F(WalkKeysTest, ArrowsReverseWhenLookingAboveTheHorizon) {
  Tilt(*scene->ptPerson, -40);  // from 20 degrees below to 20 above, image upright
  ASSERT_GT(scene->ptPerson->Up().z, 0);
  ASSERT_GT(scene->ptPerson->Up().y, 0);  // still facing +y
  // The tilt took Direction from 70 to 110 degrees, past the vertical, so its horizontal part now
  // points to -y and the arrows reverse.
  Press(kKeyUp);
  ExpectNear(scene->ptPerson->Position(), {0, -100, 2000}, 1e-4f);
  Press(kKeyLeft);  // towards the image's right, +x
  ExpectNear(scene->ptPerson->Position(), {100, -100, 2000}, 1e-4f);
}

TEST_F(WalkKeysTest, KeysInOrbitModeChangeNothing) {
  shown = scene->camView;
  for (const int key : {kKeyUp, kKeyPageUp, kKeyHome, int{'A'}}) {
    Press(key);
    EXPECT_EQ(scene->ptPerson->Position(), glm::vec3(0, 0, 2000));
    EXPECT_EQ(scene->txtCoords->Text(), "0123456789");
  }
}

TEST_F(WalkKeysTest, OtherKeysMoveNothingButRewriteTheText) {
  int redraws = 0;
  scene->SetRedrawRequest([&redraws] { ++redraws; });
  for (const int key : {kKeyEnd, kKeyHome, 16 /* Shift */, 17 /* Ctrl */, int{'A'}, 0xFFFF}) {
    SCOPED_TRACE(key);
    scene->txtCoords->SetText("");
    // Read after SetText, so a redraw caused by clearing the text is not counted.
    const int before = redraws;
    Press(key);
    EXPECT_EQ(scene->ptPerson->Position(), glm::vec3(0, 0, 2000));
    EXPECT_EQ(scene->txtCoords->Text(), "x=16384\r\ny=16384\r\nz=2000");
    // Unchanged text is still assigned and redrawn.
    Press(key);
    EXPECT_EQ(redraws, before + 2);
  }
}

}  // namespace
