/*
 * Checks the generated sample region two ways. One test passes its bytes through ReadGeodata with
 * an event sink that records captions and counts messages, then examines the filled grid; the
 * others compare raw bytes for repeatability, region numbers and a pinned hash.
 */
#include "tools/sample_region.h"

#include <gtest/gtest.h>

#include <memory>

#include "geodata/reader.h"

namespace {

class CountingEvents : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string& caption) override { coords = caption; }
  bool ShowMessage(const ReaderMessage&, bool) override {
    ++messages;
    return true;
  }
  std::string coords;
  int messages = 0;
};

TEST(SampleRegion, IsAValidFullRegionOfEveryKind) {
  const auto bytes = MakeSampleRegion(21, 17, 1);
  auto state = std::make_unique<GeodataState>();
  CountingEvents events;
  const ReadSummary summary = ReadGeodata(bytes, "21_17_conv.dat", *state, events);

  EXPECT_EQ(events.messages, 0);
  // One region spans 32768 units and region 20, 18 starts at the origin, so 21, 17 gives (21 - 20)
  // * 32768 and (17 - 18) * 32768.
  EXPECT_EQ(events.coords, "X=32768; Y=-32768");
  EXPECT_EQ(summary.storedBlocks, kBlockCount);
  // A quarter of the blocks, give or take a twentieth of the grid.
  EXPECT_NEAR(summary.complexBlocks, kBlockCount / 4, kBlockCount / 20);
  EXPECT_GT(summary.multilayerBlocks, 20);

  int underWater = 0;
  float highest = -32768;
  for (const TBlockRecord& block : state->BlockGrid) {
    if (block.BlockType == 0 && block.Height < block.WaterLevel) ++underWater;
    highest = std::max(highest, block.Height);
  }
  EXPECT_GT(underWater, 500);  // the lake
  EXPECT_GT(highest - state->MinHeight, 1500.0f);
  EXPECT_LT(highest - state->MinHeight, 10000.0f);
}

TEST(SampleRegion, SameArgumentsGiveTheSameBytes) {
  const auto first = MakeSampleRegion(20, 18, 1);
  EXPECT_EQ(first, MakeSampleRegion(20, 18, 1));
  EXPECT_NE(first, MakeSampleRegion(20, 18, 2));
  const auto otherRegion = MakeSampleRegion(0, 255, 1);
  EXPECT_EQ(std::to_integer<int>(otherRegion[0]), 0);
  EXPECT_EQ(std::to_integer<int>(otherRegion[1]), 255);
  // Only the two leading bytes may depend on the region. The four-iterator form also fails on
  // unequal lengths.
  EXPECT_TRUE(
      std::equal(first.begin() + 2, first.end(), otherRegion.begin() + 2, otherRegion.end()));
}

// Tests elsewhere and the benchmark figures in the README were made with the default region.
TEST(SampleRegion, TheDefaultRegionKeepsItsBytes) {
  const auto bytes = MakeSampleRegion(20, 18, 1);
  // The multiplication relies on unsigned 64-bit wraparound, and byte order affects the result.
  std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
  for (const std::byte b : bytes) {
    hash ^= std::to_integer<std::uint64_t>(b);
    hash *= 0x100000001B3u;
  }
  EXPECT_EQ(bytes.size(), 2416906u);
  EXPECT_EQ(hash, 0x32C1824BBE7D2537u);
}

}  // namespace
