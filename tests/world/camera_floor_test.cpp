#include "world/camera_floor.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_fixtures.h"
#include "world/coarse_mesh.h"

namespace {

// Flat ground at 100 with a one-block spire at block (130, 7), between the coarse lattice's
// lines, in chunk 2 * 4 + 0: the camera's floor is its chunk's highest block, spire included.
TEST(CameraFloor, TheHighestBlockOfTheChunkBeneathPlusTheClearance) {
  GeodataBytes bytes(20, 18);
  for (int k = 0; k < kBlockCount; ++k)
    bytes.Flat(k == 130 * kBlocksPerSide + 7 ? 3000 : 100, 50);
  const ReadRegion read = ReadBytes(bytes.Take());
  const auto coarse =
      std::make_shared<CoarseRegion>(BuildCoarseRegion(*read.state, read.storedBlocks));
  EXPECT_EQ(coarse->chunkHighestZ[8], 3000);
  EXPECT_EQ(coarse->chunkHighestZ[0], 100);

  const ShownRegion shown[] = {{{20, 18}, coarse}};
  const RegionNumbers squares[] = {{20, 18}, {21, 18}};  // 21_18 has no file
  const WorldFrame frame = FrameAround(squares);
  const auto floorAt = [&](int i, int j, double heightScale = 1) {
    const glm::dvec3 at = ToScene(frame, i * 128.0 + 60, j * 128.0 + 60, 0);
    return CameraFloor(shown, frame, at.x, at.y, heightScale);
  };
  EXPECT_EQ(floorAt(130, 7), 3050);
  EXPECT_EQ(floorAt(191, 63), 3050);  // the chunk's far corner
  EXPECT_EQ(floorAt(192, 7), 150);    // the next chunk
  EXPECT_EQ(floorAt(10, 200), 150);
  // Heights drawn x 8: the clearance is kept above the drawn spire.
  EXPECT_EQ(floorAt(130, 7, 8), 24050);
  EXPECT_EQ(floorAt(10, 200, 8), 850);
  // Where no block is stored (21_18 has no file) the ground stands at height 0.
  EXPECT_EQ(floorAt(300, 7), 50);
  EXPECT_EQ(floorAt(300, 7, 8), 50);
  // Outside the world's box, the floor at the box's nearest point: a camera that goes round
  // below the world's edge still stands above it.
  EXPECT_EQ(floorAt(-10, 7), 150);
  EXPECT_EQ(floorAt(130, -40), 3050);
  EXPECT_EQ(floorAt(191, 300), 150);
  EXPECT_EQ(floorAt(-500, -500), 150);
  EXPECT_EQ(floorAt(900, 7), 50);
  // No floor before any region is shown.
  EXPECT_FALSE(CameraFloor({}, frame, 0, 0, 1));
}

}  // namespace
