#include "navigation/pointer_readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <glm/ext/matrix_projection.hpp>

#include "navigation/orbit_camera.h"

namespace {

// Region 20_18 as a whole file leaves it: every block flat at height 0, so the ground is the
// plane z = 0; water levels i - j tell the blocks apart in the text.
std::unique_ptr<GeodataState> FlatRegion() {
  auto state = std::make_unique<GeodataState>();
  state->CenterX = state->CenterY = 16384;
  for (int k = 0; k < kBlockCount; ++k) {
    const int i = k / kBlocksPerSide, j = k % kBlocksPerSide;
    TBlockRecord& block = state->BlockGrid[k];
    block.X = static_cast<float>(128 * i);
    block.Y = static_cast<float>(128 * j);
    block.WaterLevel = static_cast<float>(i - j);
  }
  return state;
}

int BlockIndex(int i, int j) {
  return i * kBlocksPerSide + j;
}

}  // namespace

TEST(BlockReadoutTest, NamesTheBlockItsCornerKindAndValues) {
  auto state = std::make_unique<GeodataState>();
  const auto set = [&](int i, int j, float x, float y, float height, float water,
                       std::uint16_t type) {
    state->BlockGrid[BlockIndex(i, j)] = {x, y, height, water, type};
  };
  set(37, 201, 4736, 25728, 120, -20, 0x0000);
  set(0, 0, -131072, 65536, -300, 0, 0x0040);
  set(255, 1, 32640, 128, 7, 7, 0x0045);
  set(2, 3, 256, 384, 0, 0, 0x01FF);
  const struct {
    int i, j;
    const char* text;
  } cases[] = {
      {37, 201, "block 37, 201 \u00B7 x=4736 y=25728\nflat \u00B7 height 120 \u00B7 water -20"},
      {0, 0, "block 0, 0 \u00B7 x=-131072 y=65536\ncomplex \u00B7 height -300 \u00B7 water 0"},
      {255, 1, "block 255, 1 \u00B7 x=32640 y=128\nmultilayer 0045 \u00B7 height 7 \u00B7 water 7"},
      {2, 3, "block 2, 3 \u00B7 x=256 y=384\nmultilayer 01FF \u00B7 height 0 \u00B7 water 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BlockReadout(*state, BlockIndex(c.i, c.j), '.'), c.text);
}

// The orbit camera at home over a flat region: each pixel names the block nearest to where its
// line of sight meets the plane; pixels above the horizon and outside the view name nothing.
TEST(PointerReadoutTest, NamesTheBlockUnderEachPixel) {
  const std::unique_ptr<GeodataState> state = FlatRegion();
  const GroundSurface ground(*state);
  const std::unique_ptr<Scene> scene = MakeScene();  // camView looks at Container
  ResetViewCamera(*scene->camView);
  const FrameTransforms frame = ComputeFrameTransforms(*scene->camView, 500, 500);

  // Just below the view's centre, where the region's centre is drawn. Above the horizon, past
  // the region's far and near edges (rows above 180 and below 443) and outside the view, nothing.
  EXPECT_EQ(PointerReadout(ground, *state, frame, 250, 250, '.'),
            "block 128, 129 \u00B7 x=16384 y=16512\nflat \u00B7 height 0 \u00B7 water -1");

  for (const auto& [x, y] :
       {std::pair{10, 420}, {490, 420}, {123, 321}, {400, 200}, {250, 190}, {60, 250}}) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    const SightLine sight = PixelSightLine(frame, x, y);
    // The line of sight runs through the pixel's centre...
    const glm::dvec3 onScreen =
        glm::project(sight.to, frame.modelView, frame.projection, glm::dvec4(frame.viewport));
    EXPECT_NEAR(onScreen.x, x + 0.5, 1e-6);
    EXPECT_NEAR(onScreen.y, 500 - (y + 0.5), 1e-6);
    // ...and names the block whose corner is nearest to where it meets z = 0.
    const double t = sight.from.z / (sight.from.z - sight.to.z);
    const glm::dvec3 ground0 = sight.from + t * (sight.to - sight.from);
    const int i = static_cast<int>(std::lround((ground0.x + 16384) / 128));
    const int j = static_cast<int>(std::lround((16384 - ground0.y) / 128));
    ASSERT_TRUE(t <= 1 && i >= 0 && i < kBlocksPerSide && j >= 0 && j < kBlocksPerSide);
    EXPECT_EQ(PointerReadout(ground, *state, frame, x, y, '.'),
              BlockReadout(*state, BlockIndex(i, j), '.'));
  }

  for (const auto& [x, y] :
       {std::pair{250, 5}, {250, 90}, {250, 490}, {-1, 250}, {500, 250}, {250, 500}})
    EXPECT_EQ(PointerReadout(ground, *state, frame, x, y, '.'), "") << x << ", " << y;
}
