// The exported .glb opened in a glTF viewer of its own (f3d, rendering offscreen under Xvfb):
// both meshes show, coloured by COLOR_0, as the README's picture was made.

#include <gtest/gtest.h>

#include <string>

#include "tests/geodata/tool_run.h"
#include "tools/png_reading.h"
#include "tools/sample_region.h"

namespace {

TEST_F(ToolsCli, SampleGlbRendersInF3dWithGroundAndWater) {
  const std::string file = Write("20_18_conv.dat", MakeSampleRegion(20, 18, 1));
  ASSERT_EQ(RunTool(GEODATA_EXPORT_PATH, {file, "-o", Path("r.glb")}).status, 0);
  const ToolRun f3d =
      RunTool(F3D_PATH, {"--output=" + Path("shot.png"), "--resolution=160,100",
                         "--camera-elevation-angle=40", "--camera-view-angle=20", Path("r.glb")});
  ASSERT_EQ(f3d.status, 0) << f3d.err;
  const std::optional<ReadPicture> shot = ReadPng(Path("shot.png"));
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->bitDepth, 8);
  const int channels = shot->colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;

  // Ground is mostly green, lakes blue; a water surface drawn translucent tints it all blue.
  int green = 0, blue = 0;
  const int pixels = shot->width * shot->height;
  for (int k = 0; k < pixels; ++k) {
    const unsigned char* p = &shot->bytes[static_cast<std::size_t>(k) * channels];
    green += p[1] > p[0] && p[1] > p[2];
    blue += p[2] > p[0] && p[2] > p[1];
  }
  EXPECT_GT(green, pixels / 5);
  EXPECT_GT(blue, pixels / 50);
}

}  // namespace
