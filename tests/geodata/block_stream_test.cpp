#include "geodata/block_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geodata/quiet_reader_events.h"
#include "geodata/reader.h"
#include "tests/geodata/geodata_bytes.h"

namespace {

// The walk gives the blocks the reader stores, with their kinds, heights and water levels, and
// as many as the catalogue says the file holds (a block cut short is not held); each block's
// bytes start with its type word, after the bytes of the block before.
void ExpectWalkAsTheReaderReads(const std::vector<std::byte>& file) {
  auto state = std::make_unique<GeodataState>();
  QuietReaderEvents events;
  const ReadSummary summary = ReadGeodata(file, "20_18_conv.dat", *state, events);
  const int whole = summary.storedBlocks - (summary.lastBlockCut ? 1 : 0);
  BlockStream stream(file);
  StreamBlock block;
  int k = 0;
  const std::byte* end = file.data() + kGeodataHeaderSize;
  while (stream.Next(block)) {
    ASSERT_LT(k, whole);
    const TBlockRecord& stored = state->BlockGrid[std::size_t(k)];
    EXPECT_EQ(block.type, stored.BlockType) << "block " << k;
    EXPECT_EQ(block.height, stored.Height) << "block " << k;
    EXPECT_EQ(block.waterLevel, stored.WaterLevel) << "block " << k;
    ASSERT_GE(block.bytes.data(), end) << "block " << k;
    ASSERT_LE(block.bytes.data() + block.bytes.size(), file.data() + file.size());
    EXPECT_EQ(std::to_integer<int>(block.bytes[0]) | std::to_integer<int>(block.bytes[1]) << 8,
              block.type);
    end = block.bytes.data() + block.bytes.size();
    ++k;
  }
  EXPECT_EQ(k, whole);
  EXPECT_FALSE(stream.Next(block)) << "the end stays the end";
}

GeodataBytes Mixed() {
  return GeodataBytes()
      .Complex()  // before any flat block: height and water 0
      .Flat(120, -20)
      .Multilayer({3, 10, 1})
      .Word(0x0201)  // an unknown id, passed over
      .Complex()
      .Multilayer({63, 1}, 0x01FF)
      .Flat(-7, 32767)
      .Multilayer({11})  // an over-long count, reported and skipped
      .Flat(6, 6)
      .Word(0x0003)  // after a flat block an unknown id; after cells it would be a count
      .Multilayer({2}, 0x0100)
      .Flat(5, 5);
}

TEST(BlockStream, GivesEachBlockWithItsOwnBytes) {
  const std::vector<std::byte> file = Mixed().Take();
  BlockStream stream(file);
  StreamBlock block;
  std::vector<std::size_t> sizes;
  while (stream.Next(block))
    sizes.push_back(block.bytes.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{130, 6, 2 + 8 + 22 + 4, 130, 2 + 128 + 4, 6, 2 + 24, 6,
                                             2 + 6, 6}));
}

TEST(BlockStream, WalksAsTheReaderReadsEveryPrefixOfAFile) {
  const std::vector<std::byte> file = Mixed().Take();
  for (std::size_t size = 0; size <= file.size(); ++size) {
    SCOPED_TRACE(size);
    ExpectWalkAsTheReaderReads({file.begin(), file.begin() + std::ptrdiff_t(size)});
  }
}

TEST(BlockStream, EndsWhereTheReaderEnds) {
  const struct {
    const char* name;
    std::vector<std::byte> file;
  } cases[] = {
      {"whole region, then more blocks and an unknown id",
       GeodataBytes().Flats(kBlockCount - 1).Multilayer({2}).Complex().Word(0x0201).Take()},
      {"cells up to the end, then a lone byte",
       GeodataBytes().Flat(1, 2).Multilayer({1}).Byte(0).Take()},
      {"a run of unknown ids",
       GeodataBytes().Flat(1, 2).Word(0x0300).Word(0xFFFF).Flat(3, 4).Take()},
      {"a header alone", GeodataBytes().Take()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectWalkAsTheReaderReads(c.file);
  }
}

}  // namespace
