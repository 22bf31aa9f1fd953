/*
 * Checks how scene objects keep their orientation, chain their frames, own their children and
 * announce changes, and how a mesh hands out its quads. SetPose stores both vectors untouched, so
 * the parameterised tests can start from a chosen pose before SetDirection or SetUp corrects the
 * other vector. The same stored vectors serve as axes when a child's position is carried into the
 * world, and a callback set on the scene counts the redraw requests.
 */
#include "scene/scene_object.h"

#include <gtest/gtest.h>

#include "scene/scene.h"

namespace {

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

constexpr float kHalfRoot2 = 0.70710678f;

struct OrientationCase {
  // Becomes the end of the GoogleTest test name, so it must be unique and use only letters and
  // digits.
  const char* name;
  bool assignDirection;  // else Up is assigned
  glm::vec3 direction, up, assigned, expectedDirection, expectedUp;
};

class OrientationRule : public testing::TestWithParam<OrientationCase> {};

TEST_P(OrientationRule, KeepsTheAssignedVectorAndMakesTheOtherPerpendicular) {
  const OrientationCase& c = GetParam();
  DummyCube object("o");
  object.SetPose(c.direction, c.up);
  if (c.assignDirection) {
    object.SetDirection(c.assigned);
  } else {
    object.SetUp(c.assigned);
  }
  ExpectNear(object.Direction(), c.expectedDirection);
  ExpectNear(object.Up(), c.expectedUp);
}

// In DirectionTiltsUp, (0, 1, 1) normalises to (0, 0.707, 0.707). Taking the old Up's share along
// it out of (0, 1, 0) leaves (0, 0.5, -0.5), which normalises to the expected Up. UpTiltsDirection
// is the same sum with the roles swapped.
INSTANTIATE_TEST_SUITE_P(
    Assignments, OrientationRule,
    testing::Values(
        OrientationCase{
            "DirectionIsNormalised", true, {0, 0, 1}, {0, 1, 0}, {0, 0, 2}, {0, 0, 1}, {0, 1, 0}},
        OrientationCase{"DirectionTiltsUp",
                        true,
                        {0, 0, 1},
                        {0, 1, 0},
                        {0, 1, 1},
                        {0, kHalfRoot2, kHalfRoot2},
                        {0, kHalfRoot2, -kHalfRoot2}},
        OrientationCase{
            "ZeroDirectionBecomesZ", true, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        // Direction along Up: the side axis falls back to (0, 0, 1) x Up.
        OrientationCase{
            "DirectionAlongUp", true, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -1}},
        OrientationCase{"UpTiltsDirection",
                        false,
                        {0, 0, 1},
                        {0, 1, 0},
                        {0, 1, 1},
                        {0, -kHalfRoot2, kHalfRoot2},
                        {0, kHalfRoot2, kHalfRoot2}},
        OrientationCase{
            "ZeroUpBecomesY", false, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        // Up along Direction and along z: both fallbacks, the side axis is (1, 0, 0) x Up.
        OrientationCase{
            "UpAlongDirectionAndZ", false, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}}),
    [](const testing::TestParamInfo<OrientationCase>& row) { return row.param.name; });

// The two vectors are neither unit length nor perpendicular, so any correction made inside SetPose
// would show here.
TEST(SceneObject, PoseIsTakenExactlyAsGiven) {
  DummyCube object("o");
  object.SetPose({0, 0, 2}, {0, 0, 2});
  EXPECT_EQ(object.Direction(), glm::vec3(0, 0, 2));
  EXPECT_EQ(object.Up(), glm::vec3(0, 0, 2));
}

TEST(SceneObject, DefaultsGiveTheIdentity) {
  DummyCube object("o");
  EXPECT_EQ(object.LocalMatrix(), glm::mat4(1.0f));
  EXPECT_TRUE(object.Visible());
}

TEST(SceneObject, WorldTransformChainsLocalFramesUpToTheRoot) {
  DummyCube root("root");
  DummyCube& parent = root.AddChild(std::make_unique<DummyCube>("parent"));
  parent.SetPosition({1, 2, 3});
  parent.SetPose({0, 1, 0}, {0, 0, 1});  // local x = Up x Direction = (-1, 0, 0)
  DummyCube& child = parent.AddChild(std::make_unique<DummyCube>("child"));
  child.SetPosition({5, 7, 10});

  // The child's 5 runs along the parent's local x (-1, 0, 0), its 7 along Up (+z) and its 10 along
  // Direction (+y), giving (-4, 12, 10).
  ExpectNear(child.WorldPosition(), glm::vec3(1 - 5, 2 + 10, 3 + 7));
  // The child itself is unturned, so its corner lies at 6 along the parent's local x; w = 1 lets
  // the translations apply.
  const glm::vec4 corner = child.WorldMatrix() * glm::vec4(1, 0, 0, 1);
  ExpectNear(glm::vec3(corner), glm::vec3(1 - 6, 12, 10));
  EXPECT_EQ(child.Parent(), &parent);
}

TEST(SceneObject, ChildrenKeepTheirOrderAndAreDestroyedTogether) {
  struct Tracked : DummyCube {
    Tracked(std::string name, int& destroyed) : DummyCube(std::move(name)), destroyed_(destroyed) {}
    ~Tracked() override { ++destroyed_; }
    int& destroyed_;
  };
  // Must outlive the container: each Tracked child writes to it from its destructor, also when a
  // failed ASSERT leaves the test early.
  int destroyed = 0;
  DummyCube container("Container");
  container.AddChild(std::make_unique<Tracked>("a", destroyed));
  container.AddChild(std::make_unique<Tracked>("b", destroyed));
  ASSERT_EQ(container.Count(), 2);
  EXPECT_EQ(container.Child(0).Name(), "a");
  EXPECT_EQ(container.Child(1).Name(), "b");

  container.DeleteChildren();
  EXPECT_EQ(container.Count(), 0);
  EXPECT_EQ(destroyed, 2);
}

TEST(SceneObject, EveryChangeBelowARootRequestsARedraw) {
  std::unique_ptr<Scene> scene = MakeScene();
  int requests = 0;
  // Set after MakeScene, so requests made while building the scene are not counted.
  scene->SetRedrawRequest([&] { ++requests; });

  const std::vector<std::function<void()>> changes = {
      [&] {
        scene->camView->SetPosition({1, 2, 3});
      },
      [&] {
        scene->camPerson->SetDirection({1, 0, 0});
      },
      [&] {
        scene->ptPerson->SetUp({0, 0, 1});
      },
      [&] {
        scene->ptPerson->SetPose({0, 1, 0}, {0, 0, 1});
      },
      [&] { scene->txtCoords->SetText(scene->txtCoords->Text()); },
      [&] { scene->GLSphere1->SetVisible(false); },
      [&] { scene->Container->AddChild(std::make_unique<Mesh>("m", std::vector<TMeshVertex>{})); },
      [&] { scene->Container->DeleteChildren(); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    changes[i]();
    // The running total must grow by exactly one per change, even for SetPose, which sets two
    // vectors, and for SetText with unchanged text.
    EXPECT_EQ(requests, static_cast<int>(i + 1)) << "change " << i;
  }
}

TEST(Mesh, SerialsAreUniqueAndAMeshOfVerticesWritesAnyRunOfItsQuads) {
  std::vector<TMeshVertex> vertices(13);  // three quads and a stray vertex
  for (std::size_t k = 0; k < vertices.size(); ++k)
    vertices[k].x = static_cast<float>(k);
  const Mesh a("a", std::move(vertices));
  const Mesh b("b", {});
  EXPECT_NE(a.Serial(), b.Serial());
  EXPECT_EQ(a.Quads(), 3);
  EXPECT_EQ(b.Quads(), 0);
  // Room for two quads: starting at quad 1, they are vertices 4 to 11, so the stray vertex 12
  // stays out.
  std::vector<TMeshVertex> run(8);
  a.WriteQuads(1, run);
  for (std::size_t k = 0; k < run.size(); ++k)
    EXPECT_EQ(run[k].x, static_cast<float>(k + 4));
}

}  // namespace
