/*
 * Checks the two steps that fill a scene made by MakeScene. StartScene puts a one-quad placeholder
 * into Container and sets the orbit camera and the walker to their start poses; BuildTerrain then
 * swaps the contents of Container for a water and a ground mesh and sends the camera home again.
 */
#include <gtest/gtest.h>

#include "app/viewer_model.h"
#include "geodata/mesh_builder.h"

namespace {

// The tolerance has no default because floats near 26000 lie about 0.002 apart, while unit vectors
// can be held to 1e-6.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(StartScene, PlaceholderAloneOrbitCameraAtHomeWalkerPitchedDown) {
  std::unique_ptr<Scene> scene = MakeScene();
  StartScene(*scene);

  ASSERT_EQ(scene->Container->Count(), 1);
  const auto& square = dynamic_cast<const Mesh&>(scene->Container->Child(0));
  EXPECT_TRUE(square.Visible());
  EXPECT_EQ(square.Quads(), 1);

  // Home is 30000 from the centre, 30 degrees up: 30000 * cos 30 = 25980.76 and 30000 * sin 30 =
  // 15000.
  ExpectNear(scene->camView->Position(), {0, -25980.76f, 15000}, 0.01f);
  EXPECT_EQ(scene->camView->Up(), glm::vec3(0, 0, 1));
  EXPECT_EQ(scene->camView->Target, scene->Container);

  const DummyCube& walker = *scene->ptPerson;
  EXPECT_EQ(walker.Position(), glm::vec3(0, 0, 2000));
  // sin 20 = 0.342020 and cos 20 = 0.939693, so Up, the line of sight, dips 20 degrees below +y.
  ExpectNear(walker.Direction(), {0, 0.342020f, 0.939693f}, 1e-6f);
  ExpectNear(walker.Up(), {0, 0.939693f, -0.342020f}, 1e-6f);
  // camPerson rides on the walker: it looks along the walker's Up.
  EXPECT_EQ(scene->camPerson->WorldPosition(), glm::vec3(0, 0, 2000));
}

struct ToggleCase {
  bool water, ground;
};

class BuildTerrainTest : public testing::TestWithParam<ToggleCase> {};

TEST_P(BuildTerrainTest, WaterThenGroundVisibleAsTheirTogglesAndCameraBackHome) {
  const auto [water, ground] = GetParam();
  std::unique_ptr<Scene> scene = MakeScene();
  StartScene(*scene);
  // Moved off home first, so the last position check proves that BuildTerrain resets it.
  scene->camView->SetPosition({1, 2, 3});
  auto state = std::make_unique<GeodataState>();
  for (TBlockRecord& block : state->BlockGrid)
    block = {0, 0, 10, 20, 0x40};

  BuildTerrain(*scene, *state, water, ground);

  // Two and not three: the placeholder from StartScene must be gone.
  ASSERT_EQ(scene->Container->Count(), 2);
  const auto& waterMesh = dynamic_cast<const Mesh&>(scene->Container->Child(0));
  const auto& groundMesh = dynamic_cast<const Mesh&>(scene->Container->Child(1));
  EXPECT_EQ(waterMesh.Visible(), water);
  EXPECT_EQ(groundMesh.Visible(), ground);
  // A mesh whose toggle is off is still built in full, only hidden.
  ASSERT_EQ(waterMesh.Quads(), kTerrainQuads);
  ASSERT_EQ(groundMesh.Quads(), kTerrainQuads);
  std::vector<TMeshVertex> waterQuad(4), groundQuad(4);
  waterMesh.WriteQuads(0, waterQuad);
  groundMesh.WriteQuads(0, groundQuad);
  EXPECT_EQ(waterQuad[0].z, 20);   // water level
  EXPECT_EQ(groundQuad[0].z, 10);  // height
  EXPECT_EQ(groundQuad[0].r, kBrown.r);
  ExpectNear(scene->camView->Position(), {0, -25980.76f, 15000}, 0.01f);

  // A second read replaces both meshes.
  BuildTerrain(*scene, *state, water, ground);
  EXPECT_EQ(scene->Container->Count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Toggles, BuildTerrainTest,
                         testing::Values(ToggleCase{true, true}, ToggleCase{true, false},
                                         ToggleCase{false, true}, ToggleCase{false, false}));

}  // namespace
