/*
 * Feeds the geodata reader files assembled in memory and checks the grid, the summary and the
 * sequence of captions and messages that come out. Most tests go through ReaderTest, whose state
 * outlives a single read, so a second file is read over the first as in the program's grid. Later
 * tests replace the byte vector by chunk sources that split, change or fail the input, and by real
 * files. Block k of a file belongs at column k / 256, row k % 256, and unknown words take no place
 * in that count.
 */
#include "geodata/reader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/geodata/geodata_bytes.h"

namespace {

// Records what the reader asks of the window, in order.
class RecordedEvents : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string& caption) override { log.push_back("name:" + caption); }
  void SetCoordsCaption(const std::string& caption) override { log.push_back("coords:" + caption); }
  // Returning true asks for further messages; the test on uncounted output below shows what false
  // does. The prefix records whether the message closes the window.
  bool ShowMessage(const ReaderMessage& message, bool closesWindow) override {
    const std::string text = MessageText(message);
    log.push_back((closesWindow ? "close:" : "box:") + text);
    messages.push_back(text);
    return true;
  }
  std::vector<std::string> log;
  std::vector<std::string> messages;
};

class ReaderTest : public testing::Test {
 protected:
  // Starts a new event log but leaves the state alone, so consecutive reads in one test show what
  // a later file keeps and what it replaces.
  ReadSummary Read(const std::vector<std::byte>& bytes, std::string_view name = "20_18_conv.dat") {
    events = RecordedEvents{};
    return ReadGeodata(bytes, name, *state, events);
  }
  // Stored column by column: xIndex moves by 256 records, yIndex by one.
  const TBlockRecord& Block(int xIndex, int yIndex) const {
    return state->BlockGrid[static_cast<std::size_t>(xIndex * kBlocksPerSide + yIndex)];
  }

  std::unique_ptr<GeodataState> state = std::make_unique<GeodataState>();
  RecordedEvents events;
};

std::vector<std::byte> Prefix(std::vector<std::byte> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The directory is stripped from the caption. The address is the position just after the unknown
// word: 18 header bytes + 6 for the flat block + 2 = 26 = 0x1A. The multilayer block is stored
// although its cell of 11 layers is reported, so two blocks count.
TEST_F(ReaderTest, ReportsCaptionsThenMessagesInOrder) {
  const auto summary = Read(GeodataBytes(16, 20).Flat(5, 0).Word(0x0201).Multilayer({11}).Take(),
                            "/some/dir/16_20_conv.dat");
  EXPECT_EQ(events.log, (std::vector<std::string>{
                            "name:16_20_conv.dat",
                            "coords:X=-131072; Y=65536",
                            "close:Unknown id ... 0201 adr:0000001A",
                            "close:Unknown lenght ...",
                        }));
  EXPECT_TRUE(summary.signatureOk);
  EXPECT_TRUE(summary.closesWindow);
  EXPECT_EQ(summary.messages, 2u);
  EXPECT_EQ(summary.storedBlocks, 2);
}

struct RegionCase {
  int regionX, regionY;
  const char* caption;
  float originX, originY;
};

class RegionTest : public ReaderTest, public testing::WithParamInterface<RegionCase> {};

// Every case is read under the default name 20_18_conv.dat, so the origin has to come from the
// file's bytes and not from its name.
TEST_P(RegionTest, ComputesOriginCentreAndCaption) {
  const RegionCase& c = GetParam();
  // Two blocks are needed because the position is checked on the second, where a step along Y
  // shows.
  Read(GeodataBytes(c.regionX, c.regionY).Flat(0, 0).Flat(0, 0).Take());
  EXPECT_EQ(events.log.at(1), std::string("coords:") + c.caption);
  EXPECT_EQ(state->OriginX, c.originX);
  EXPECT_EQ(state->OriginY, c.originY);
  EXPECT_EQ(state->CenterX, c.originX + 16384.0f);
  EXPECT_EQ(state->CenterY, c.originY + 16384.0f);
  EXPECT_EQ(Block(0, 1).X, c.originX);
  EXPECT_EQ(Block(0, 1).Y, c.originY + 128.0f);
}

// Regions 0 and 255 give the widest origins: (0 - 20) * 32768 = -655360 and (255 - 18) * 32768 =
// 7766016. Multiples of 32768 this small are exact in a float, so EXPECT_EQ is enough.
INSTANTIATE_TEST_SUITE_P(
    Regions, RegionTest,
    testing::Values(RegionCase{20, 18, "X=0; Y=0", 0, 0},
                    RegionCase{16, 20, "X=-131072; Y=65536", -131072, 65536},
                    RegionCase{0, 255, "X=-655360; Y=7766016", -655360, 7766016},
                    RegionCase{255, 0, "X=7700480; Y=-589824", 7700480, -589824}));

struct HeaderCase {
  const char* name;
  std::vector<std::byte> bytes;
  bool accepted;
};

class HeaderTest : public ReaderTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, AcceptsOnlyTheSignature) {
  // A previous file's state, which a rejected file must leave as it is.
  Read(GeodataBytes(10, 10).Flat(-40, 7).Take());
  const GeodataState before = *state;

  const auto summary = Read(GetParam().bytes);
  EXPECT_EQ(summary.signatureOk, GetParam().accepted);
  EXPECT_EQ(summary.storedBlocks, 0);
  // An accepted header replaces origin and MinHeight at once, even with no block after it. A
  // rejected file gives one message that leaves the window open, and no captions.
  if (GetParam().accepted) {
    EXPECT_EQ(events.log, (std::vector<std::string>{"name:20_18_conv.dat", "coords:X=0; Y=0"}));
    EXPECT_EQ(state->MinHeight, 0.0f);
    EXPECT_EQ(state->OriginX, 0.0f);
  } else {
    EXPECT_EQ(events.log, (std::vector<std::string>{"box:Uncorrect file signature ..."}));
    EXPECT_FALSE(summary.closesWindow);
    EXPECT_EQ(summary.messages, 1u);
    EXPECT_EQ(state->OriginX, before.OriginX);
    EXPECT_EQ(state->MinHeight, before.MinHeight);
  }
  // Neither kind of file touches the stored block.
  EXPECT_EQ(Block(0, 0).Height, -40.0f);
  EXPECT_EQ(Block(0, 0).X, before.BlockGrid[0].X);
}

// The first six bytes decide: a file cut after them is accepted, one cut after five is not. The
// two bad signatures have full length, so they fail by content alone.
std::vector<HeaderCase> HeaderCases() {
  const auto good = GeodataBytes().Take();
  auto badSignature = good;
  badSignature[5] = std::byte{0x01};
  auto swappedSignature = good;
  std::swap(swappedSignature[2], swappedSignature[3]);
  return {
      {"Empty", {}, false},
      {"FiveBytes", Prefix(good, 5), false},
      {"SixBytes", Prefix(good, 6), true},
      {"SeventeenBytes", Prefix(good, 17), true},
      {"HeaderOnly", good, true},
      {"WrongSignature", badSignature, false},
      {"SignatureBytesSwapped", swappedSignature, false},
  };
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderTest, testing::ValuesIn(HeaderCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Filling the whole grid checks the index arithmetic at its far end and the stop after 65536
// blocks.
TEST_F(ReaderTest, FullGridFillsColumnsFirstAndStopsAfterTheLastBlock) {
  GeodataBytes file(21, 19);
  for (int k = 0; k < kBlockCount; ++k)
    file.Flat(k % 1000 - 500, k % 7);
  // If reading went on, the word would raise a message and the height of -9000 would become
  // MinHeight; both are checked below.
  file.Word(0x0201).Flat(-9000, 0);  // beyond the grid: neither reported nor stored

  const auto summary = Read(file.Take());
  EXPECT_EQ(summary.storedBlocks, kBlockCount);
  EXPECT_EQ(summary.flatBlocks, kBlockCount);
  EXPECT_EQ(summary.messages, 0u);
  EXPECT_EQ(Block(0, 1).Height, -499.0f);  // k = 1 is the second block of the first column
  EXPECT_EQ(Block(1, 0).Height, 256 % 1000 - 500);
  const TBlockRecord& last = Block(255, 255);
  // Region 21_19 starts at 32768 on both axes, and the last block is 255 * 128 = 32640 further on.
  EXPECT_EQ(last.X, 32768.0f + 32640.0f);
  EXPECT_EQ(last.Y, 32768.0f + 32640.0f);
  EXPECT_EQ(last.Height, 65535 % 1000 - 500);
  EXPECT_EQ(last.WaterLevel, 65535 % 7);
  EXPECT_EQ(state->MinHeight, -500.0f);
}

// Complex and multilayer blocks take height and water level from the latest flat block, or 0
// before the first one. Their type word is stored as read, so 0x01FF and 0x0100 are not folded
// into 0x0041.
TEST_F(ReaderTest, ComplexAndMultilayerBlocksCarryTheLastFlatValues) {
  const auto summary = Read(GeodataBytes()
                                .Complex()                // before any flat block
                                .Multilayer({1}, 0x01FF)  // likewise
                                .Flat(120, -20)
                                .Complex()
                                .Multilayer({3, 10, 1})
                                .Flat(-7, 32767)
                                .Multilayer({2}, 0x0100)
                                .Take());
  struct Expected {
    float height, water;
    std::uint16_t type;
  };
  const Expected expected[] = {{0, 0, 0x0040},     {0, 0, 0x01FF},   {120, -20, 0x0000},
                               {120, -20, 0x0040}, {120, -20, 0x41}, {-7, 32767, 0x0000},
                               {-7, 32767, 0x0100}};
  ASSERT_EQ(summary.storedBlocks, 7);
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Block(0, k).Height, expected[k].height);
    EXPECT_EQ(Block(0, k).WaterLevel, expected[k].water);
    EXPECT_EQ(Block(0, k).BlockType, expected[k].type);
    EXPECT_EQ(Block(0, k).Y, 128.0f * static_cast<float>(k));
  }
  EXPECT_EQ(summary.flatBlocks, 2);
  EXPECT_EQ(summary.complexBlocks, 2);
  EXPECT_EQ(summary.multilayerBlocks, 3);
  EXPECT_EQ(summary.messages, 0u);
}

// A multilayer block has no stored length: its cells go on until a word that cannot be a layer
// count. That word must then be read again as the next block's type, or the following block would
// be lost.
TEST_F(ReaderTest, MultilayerScanEndsAtTheNextTypeWord) {
  // 63 is a layer count; 64 (0x0040) is a complex block's type word; 0 a flat block's.
  const auto summary = Read(GeodataBytes()
                                .Multilayer({63, 1})
                                .Complex()
                                .Multilayer({2})
                                .Flat(9, 1)
                                .Multilayer({4})
                                .Word(0x0201)
                                .Take());
  EXPECT_EQ(summary.storedBlocks, 5);
  EXPECT_EQ(Block(0, 1).BlockType, 0x0040);
  EXPECT_EQ(Block(0, 3).Height, 9.0f);
  EXPECT_EQ(Block(0, 4).BlockType, 0x0041);
  // The same file without the unknown word, so its size is that word's offset: 18 + 134 + 130 + 8
  // + 6 + 12 = 308. The message names 310, printed as 00000136.
  const std::size_t typeWordOffset = GeodataBytes()
                                         .Multilayer({63, 1})
                                         .Complex()
                                         .Multilayer({2})
                                         .Flat(9, 1)
                                         .Multilayer({4})
                                         .size();
  char expected[64];
  std::snprintf(expected, sizeof expected, "Unknown id ... 0201 adr:%08zX", typeWordOffset + 2);
  // The count 63 is passed over as a cell but is too long, hence the first message; 0x0201 ends
  // the last scan and is then reported as a type.
  EXPECT_EQ(events.messages, (std::vector<std::string>{"Unknown lenght ...", expected}));
}

struct UnknownIdCase {
  std::vector<std::byte> bytes;
  std::vector<std::string> messages;
  int storedBlocks;
};

class UnknownIdTest : public ReaderTest, public testing::WithParamInterface<UnknownIdCase> {};

// The address rises by 2 from one unknown word to the next, since the reader tries the following
// word as a type.
TEST_P(UnknownIdTest, ReportsAndGoesOnTwoBytesLater) {
  const auto summary = Read(GetParam().bytes);
  EXPECT_EQ(events.messages, GetParam().messages);
  EXPECT_EQ(summary.storedBlocks, GetParam().storedBlocks);
  EXPECT_TRUE(summary.closesWindow);
  // rfind with position 0 tests for a prefix. Apart from the two captions, each entry must be a
  // message that closes the window.
  for (const auto& entry : events.log) {
    if (entry.rfind("name:", 0) != 0 && entry.rfind("coords:", 0) != 0) {
      EXPECT_EQ(entry.rfind("close:", 0), 0u) << entry;
    }
  }
}

// 0x003F and 0x0200 lie just outside the accepted types 0x0040 to 0x01FF, so they check both ends
// of the range.
INSTANTIATE_TEST_SUITE_P(
    TypeWords, UnknownIdTest,
    testing::Values(
        UnknownIdCase{GeodataBytes().Word(0x0201).Take(), {"Unknown id ... 0201 adr:00000014"}, 0},
        // 0x0001 would be a layer count inside a multilayer block, but is no block type.
        UnknownIdCase{
            GeodataBytes().Word(0x0001).Flat(3, 3).Take(), {"Unknown id ... 0001 adr:00000014"}, 1},
        UnknownIdCase{GeodataBytes().Word(0x003F).Word(0xFFFF).Word(0x0200).Complex().Take(),
                      {"Unknown id ... 003F adr:00000014", "Unknown id ... FFFF adr:00000016",
                       "Unknown id ... 0200 adr:00000018"},
                      1},
        // An unknown word is not a block: the next block still lands at yIndex 1.
        UnknownIdCase{GeodataBytes().Flat(1, 1).Word(0xABCD).Flat(2, 2).Take(),
                      {"Unknown id ... ABCD adr:0000001A"},
                      2}));

// 10 layers are allowed, 11 are not: the cells of 11, 40 and 12 give three messages, those of 2
// and 10 none. An over-long cell is skipped by its full length, otherwise the flat block of height
// 55 would not be found.
TEST_F(ReaderTest, OverLongCellIsReportedOncePerCellAndSkipped) {
  const auto summary =
      Read(GeodataBytes().Multilayer({11, 2, 40, 10}).Flat(55, 5).Multilayer({12}).Take());
  EXPECT_EQ(events.messages, (std::vector<std::string>(3, "Unknown lenght ...")));
  EXPECT_TRUE(summary.closesWindow);
  EXPECT_EQ(summary.storedBlocks, 3);
  EXPECT_EQ(Block(0, 1).Height, 55.0f);
  EXPECT_EQ(Block(0, 2).BlockType, 0x0041);
}

// MinHeight starts at 0 and only falls, so a file with heights 10 and 300 leaves it at 0. Water
// levels such as -900 do not count.
TEST_F(ReaderTest, MinHeightFollowsStoredHeightsOnly) {
  Read(GeodataBytes().Flat(10, -900).Flat(300, -5).Take());
  EXPECT_EQ(state->MinHeight, 0.0f);
  Read(GeodataBytes().Flat(-100, 0).Flat(-300, -1000).Complex().Flat(-200, 0).Take());
  EXPECT_EQ(state->MinHeight, -300.0f);
  Read(GeodataBytes().Flat(-32768, 0).Take());
  EXPECT_EQ(state->MinHeight, -32768.0f);
  // Each file starts again at 0.
  Read(GeodataBytes().Flat(4, 0).Take());
  EXPECT_EQ(state->MinHeight, 0.0f);
}

// The reader does not clear the grid: only the blocks a file stores are overwritten, position
// included. The complex block takes -1 from its own file's flat block, not the 1 stored there
// before.
TEST_F(ReaderTest, ShorterSecondFileKeepsTheFirstFilesLaterBlocks) {
  GeodataBytes first(20, 18);
  for (int k = 0; k < 300; ++k)
    first.Flat(k, 0);
  Read(first.Take());
  Read(GeodataBytes(22, 18).Flat(-1, 0).Complex().Take());
  EXPECT_EQ(Block(0, 0).X, 65536.0f);
  EXPECT_EQ(Block(0, 1).BlockType, 0x0040);
  EXPECT_EQ(Block(0, 1).Height, -1.0f);
  EXPECT_EQ(Block(0, 2).Height, 2.0f);
  EXPECT_EQ(Block(0, 2).X, 0.0f);
  // Block 299, the first file's last, is at 1 * 256 + 43; the next one keeps its default.
  EXPECT_EQ(Block(1, 43).Height, 299.0f);
  EXPECT_EQ(Block(1, 44).Height, 0.0f);  // never written
}

struct TruncationCase {
  const char* name;
  std::vector<std::byte> bytes;
  int storedBlocks;
  std::size_t messages;
  int lastType;  // the type of the last stored block
};

class TruncationTest : public ReaderTest, public testing::WithParamInterface<TruncationCase> {};

// The file's end cuts the last block short. A flat block needs its 4 bytes; a complex or
// multilayer block is stored once its type word is read, and the end then ends the reading.
TEST_P(TruncationTest, CutShortBlock) {
  const TruncationCase& c = GetParam();
  const auto summary = Read(c.bytes);
  EXPECT_EQ(summary.storedBlocks, c.storedBlocks);
  EXPECT_EQ(summary.messages, c.messages);
  const TBlockRecord& last = Block(0, c.storedBlocks - 1);
  EXPECT_EQ(last.BlockType, c.lastType);
  EXPECT_EQ(last.Height, 8.0f);                      // the first flat block's height, carried
  EXPECT_EQ(Block(0, c.storedBlocks).BlockType, 0);  // nothing stored after it
}

// Every file begins with a flat block of height 8, so the carried height is known. A flat block
// takes 6 bytes, a complex one 130, and a cell of n layers 2 + 2n after the block's type word.
std::vector<TruncationCase> TruncationCases() {
  const auto flat = GeodataBytes().Flat(8, 0);
  // The file is taken by value and each case copies the common flat block first, so the cases do
  // not build on one another. Dropping 28 bytes from a complex block, for example, leaves 100 of
  // its 128 bytes after the type word.
  auto cut = [&](GeodataBytes file, std::size_t dropped) {
    return Prefix(file.Take(), file.size() - dropped);
  };
  return {
      {"LoneLastByte", GeodataBytes(flat).Byte(0x41).Take(), 1, 0, 0x0000},
      {"FlatWithoutWaterLevel", cut(GeodataBytes(flat).Flat(1, 1), 2), 1, 0, 0x0000},
      {"FlatWithOneByte", cut(GeodataBytes(flat).Flat(1, 1), 3), 1, 0, 0x0000},
      {"ComplexOneByteShort", cut(GeodataBytes(flat).Complex(), 1), 2, 0, 0x0040},
      {"ComplexWith100Bytes", cut(GeodataBytes(flat).Complex(), 28), 2, 0, 0x0040},
      {"ComplexTypeWordOnly", cut(GeodataBytes(flat).Complex(), 128), 2, 0, 0x0040},
      {"CellOneWordShort", cut(GeodataBytes(flat).Multilayer({1, 3}), 2), 2, 0, 0x0041},
      {"CellWithOneOfThreeWords", cut(GeodataBytes(flat).Multilayer({3}), 4), 2, 0, 0x0041},
      {"CellCountWithoutWords", cut(GeodataBytes(flat).Multilayer({1, 3}), 6), 2, 0, 0x0041},
      {"CellCountCutInHalf", cut(GeodataBytes(flat).Multilayer({1, 3}), 7), 2, 0, 0x0041},

      {"OverLongCellCutShort", cut(GeodataBytes(flat).Multilayer({11}), 2), 2, 1, 0x0041},
      // A count that is the file's last word ends the scan before it is looked at.
      {"OverLongCountAtTheEnd", cut(GeodataBytes(flat).Multilayer({11}), 22), 2, 0, 0x0041},
      // Whole cells up to the end: stored, and the last two bytes (a layer word 0x7F7F, or the
      // type word itself) are not read again as a type word.
      {"MultilayerEndsWithFile", GeodataBytes(flat).Multilayer({1}).Take(), 2, 0, 0x0041},
      {"MultilayerWithoutCells", GeodataBytes(flat).Word(0x41).Take(), 2, 0, 0x0041},
      // The lone byte after whole cells is the next block, cut short.
      {"MultilayerThenLoneByte", GeodataBytes(flat).Multilayer({1}).Byte(0).Take(), 2, 0, 0x0041},
  };
}

INSTANTIATE_TEST_SUITE_P(EndOfFile, TruncationTest, testing::ValuesIn(TruncationCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// This holds because a block depends only on its own bytes and on flat blocks before it. The
// unknown word 0x7777 is included, so the position after it is covered for each cut as well.
TEST_F(ReaderTest, EveryPrefixOfAFileReadsAPrefixOfItsBlocks) {
  const auto whole = GeodataBytes(3, 250)
                         .Flat(-12, 4)
                         .Multilayer({2, 11, 1})
                         .Complex()
                         .Word(0x7777)
                         .Multilayer({5}, 0x1FF)
                         .Flat(6, 6)
                         .Take();
  Read(whole);
  // A copy is needed: the loop resets and refills the state this grid is compared with.
  const auto wholeGrid = std::make_unique<GeodataState>(*state);

  // Cut anywhere, the file yields the whole file's blocks up to the cut block, and nothing else.
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    *state = GeodataState{};
    // Without this reset, blocks from the longer or earlier reads would stay in the grid and hide
    // a block that should not be there.
    const auto summary = Read(Prefix(whole, size));
    ASSERT_LE(summary.storedBlocks, 5);
    // The file stores five blocks; the sixth is checked so that nothing is written past the end.
    for (int k = 0; k < 6; ++k) {
      const TBlockRecord& got = Block(0, k);
      const TBlockRecord want = k < summary.storedBlocks ? wholeGrid->BlockGrid[k] : TBlockRecord{};
      EXPECT_EQ(got.X, want.X);
      EXPECT_EQ(got.Y, want.Y);
      EXPECT_EQ(got.Height, want.Height);
      EXPECT_EQ(got.WaterLevel, want.WaterLevel);
      EXPECT_EQ(got.BlockType, want.BlockType);
    }
  }
}

// The grid, the summary and the events of a read, to compare one read with another.
struct ReadResult {
  ReadSummary summary;
  std::vector<std::string> log;
  std::unique_ptr<GeodataState> state;
};

// Compares one block beyond the stored ones to catch a stray write; the second bound keeps that
// from running off a full grid. ASSERT_TRUE leaves this function at the first block that differs.
void ExpectSameRead(const ReadResult& got, const ReadResult& want) {
  EXPECT_EQ(got.log, want.log);
  EXPECT_EQ(got.summary.storedBlocks, want.summary.storedBlocks);
  EXPECT_EQ(got.summary.flatBlocks, want.summary.flatBlocks);
  EXPECT_EQ(got.summary.complexBlocks, want.summary.complexBlocks);
  EXPECT_EQ(got.summary.messages, want.summary.messages);
  EXPECT_EQ(got.state->MinHeight, want.state->MinHeight);
  for (int k = 0; k < want.summary.storedBlocks + 1 && k < kBlockCount; ++k) {
    const TBlockRecord& a = got.state->BlockGrid[static_cast<std::size_t>(k)];
    const TBlockRecord& b = want.state->BlockGrid[static_cast<std::size_t>(k)];
    ASSERT_TRUE(a.X == b.X && a.Y == b.Y && a.Height == b.Height && a.WaterLevel == b.WaterLevel &&
                a.BlockType == b.BlockType)
        << "block " << k;
  }
}

// Each read gets its own state and event log, so two results can be compared without one affecting
// the other.
ReadResult ReadFrom(ChunkSource& source) {
  ReadResult result{{}, {}, std::make_unique<GeodataState>()};
  RecordedEvents events;
  result.summary = ReadGeodata(source, "a.dat", *result.state, events);
  result.log = std::move(events.log);
  return result;
}

ReadResult ReadWhole(std::span<const std::byte> bytes) {
  SpanChunkSource source(bytes);
  return ReadFrom(source);
}

// Where a chunk ends must not matter, even inside a type word, a layer count or a skipped cell.
TEST(ChunkedReading, ChunksOfAnySizeReadAsOneWhole) {
  // Every kind of block, messages and an over-long cell, cut short at the end.
  GeodataBytes file;
  for (int k = 0; k < 40; ++k)
    file.Flat(k - 20, k).Complex().Multilayer({1, 11, 63}, 0x41 + k).Word(0x0200 + k);
  // Three bytes remove the final unknown word and one byte of the last cell's layers.
  const auto bytes = Prefix(file.Take(), file.size() - 3);
  const ReadResult whole = ReadWhole(bytes);
  // Each of the 40 rounds stores three blocks and raises three messages, for the cells of 11 and
  // 63 and the unknown word: 40 * 3 - 1 = 119 once the last word is gone.
  ASSERT_EQ(whole.summary.storedBlocks, 120);
  ASSERT_EQ(whole.summary.messages, 119u);  // the last unknown id is cut off

  // Size 1 splits every word, and 129 to 131 lie around the 130 bytes of a complex block, so chunk
  // borders drift through the blocks.
  for (std::size_t chunk : {1, 2, 3, 5, 17, 129, 130, 131, 1000}) {
    SCOPED_TRACE(chunk);
    SpanChunkSource source(bytes, chunk);
    ExpectSameRead(ReadFrom(source), whole);
  }
}

// Hands out a file held in memory that changes once `changeAfter` bytes were read.
class ChangingSource : public ChunkSource {
 public:
  ChangingSource(std::vector<std::byte> bytes, std::size_t changeAfter,
                 std::function<void(std::vector<std::byte>&)> change)
      : bytes_(std::move(bytes)), changeAfter_(changeAfter), change_(std::move(change)) {}
  std::int64_t Read(std::span<std::byte> buffer) override {
    // The change happens at the start of the first call at or past changeAfter_. std::exchange
    // empties change_ before the function runs, so it runs once only.
    if (position_ >= changeAfter_ && change_) std::exchange(change_, nullptr)(bytes_);
    // Returning 0 means end of file. The test also covers a file that shrank below the position;
    // without it the subtraction in the next line would wrap round to a huge size.
    if (position_ >= bytes_.size()) return 0;
    const std::size_t n = std::min({buffer.size(), bytes_.size() - position_, std::size_t{4096}});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer.begin());
    position_ += n;
    return static_cast<std::int64_t>(n);
  }

 private:
  std::vector<std::byte> bytes_;
  std::size_t position_ = 0;
  std::size_t changeAfter_;
  std::function<void(std::vector<std::byte>&)> change_;
};

// The file is 18 + 200 * 136 = 27218 bytes long, so the change after 8192 comes with most of it
// still unread.
TEST(ChunkedReading, AFileThatChangesWhileReadIsReadAsItStands) {
  GeodataBytes file;
  for (int k = 0; k < 200; ++k)
    file.Flat(k, 0).Complex();
  const std::vector<std::byte> original = file.Take();
  GeodataBytes grownFile(file);
  for (int k = 0; k < 100; ++k)
    grownFile.Flat(-k, 0);
  const std::vector<std::byte> grown = grownFile.Take();

  // Shrunk behind what was read: the read ends where it stands.
  ChangingSource shrunkBehind(original, 8192, [](auto& bytes) { bytes.resize(100); });
  // What was handed out before the change still counts: 60 pairs reach byte 8178, and the
  // remaining 14 bytes hold a flat block and the start of a complex one, 122 blocks in all.
  ExpectSameRead(ReadFrom(shrunkBehind), ReadWhole(Prefix(original, 8192)));
  // Shrunk ahead of it: the shorter file is read.
  ChangingSource shrunkAhead(original, 8192, [](auto& bytes) { bytes.resize(20000); });
  ExpectSameRead(ReadFrom(shrunkAhead), ReadWhole(Prefix(original, 20000)));
  // Grown: the longer file is read.
  ChangingSource grew(original, 8192, [&](auto& bytes) { bytes = grown; });
  const ReadResult grewRead = ReadFrom(grew);
  // 400 blocks from the original and the 100 flat ones appended to it, so the reader does not hold
  // on to the length the file had at first.
  EXPECT_EQ(grewRead.summary.storedBlocks, 500);
  ExpectSameRead(grewRead, ReadWhole(grown));
}

// Fails the read with EIO once `failAfter` bytes were read.
class FailingSource : public ChunkSource {
 public:
  // Keeps a view of the bytes, not a copy, so the caller's vector has to outlive the source.
  FailingSource(std::span<const std::byte> bytes, std::size_t failAfter)
      : source_(bytes.first(failAfter)) {}
  std::int64_t Read(std::span<std::byte> buffer) override {
    // The readable bytes are handed out first; what would then be the end of the file becomes a
    // negative errno value.
    const std::int64_t n = source_.Read(buffer);
    return n > 0 ? n : -EIO;
  }

 private:
  SpanChunkSource source_;
};

TEST(ChunkedReading, AFailedReadEndsTheReadingAndIsReported) {
  const auto bytes = GeodataBytes().Flat(1, 1).Flat(2, 2).Flat(3, 3).Take();
  // Ten bytes would pass as a header if the file ended there, but a failed read is not an end of
  // file, so the signature is not accepted.
  FailingSource inHeader(bytes, 10);
  const ReadResult header = ReadFrom(inHeader);
  EXPECT_EQ(header.summary.readError, EIO);
  EXPECT_FALSE(header.summary.signatureOk);
  EXPECT_TRUE(header.log.empty());  // no box: the caller reports the failed read

  // 30 = 18 + 2 * 6: the failure comes exactly between two blocks, and the two already stored are
  // kept.
  FailingSource inBlocks(bytes, 30);
  const ReadResult blocks = ReadFrom(inBlocks);
  EXPECT_EQ(blocks.summary.readError, EIO);
  EXPECT_TRUE(blocks.summary.signatureOk);
  EXPECT_EQ(blocks.summary.storedBlocks, 2);
}

// Returning false from ShowMessage stops further calls, not the reading: blocks after the 5000
// unknown words are still stored, and the over-long cell still counts as message 5001.
TEST(ChunkedReading, MessagesBeyondWhatIsShownAreOnlyCounted) {
  class FirstOnly : public ReaderEvents {
   public:
    void SetFileNameCaption(const std::string&) override {}
    void SetCoordsCaption(const std::string&) override {}
    bool ShowMessage(const ReaderMessage& message, bool) override {
      shown.push_back(MessageText(message));
      return false;
    }
    std::vector<std::string> shown;
  } events;
  GeodataBytes file;
  for (int k = 0; k < 5000; ++k)
    file.Word(0xFFFF);
  file.Multilayer({11}).Flat(-7, 0);
  auto state = std::make_unique<GeodataState>();
  const ReadSummary summary = ReadGeodata(file.Take(), "a.dat", *state, events);
  EXPECT_EQ(events.shown, std::vector<std::string>{"Unknown id ... FFFF adr:00000014"});
  EXPECT_EQ(summary.messages, 5001u);
  EXPECT_TRUE(summary.closesWindow);
  EXPECT_EQ(summary.storedBlocks, 2);
  EXPECT_EQ(state->MinHeight, -7.0f);
}

// Adds a scratch directory on disk, named by process id, made before and removed after each test.
// These tests call ReadGeodataFile or FileChunkSource directly rather than Read.
class FileReadTest : public ReaderTest {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vardok-reader-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, const std::vector<std::byte>& bytes) const {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    return (dir / name).string();
  }
  std::string OpenError(const std::string& path) const { return FileChunkSource(path).OpenError(); }
  // The whole message text is compared, so a change to its wording or to the path shown fails
  // here.
  std::string Expected(const std::filesystem::path& path, const std::string& reason) const {
    return "Cannot open file \"" + path.string() + "\". " + reason + ".";
  }

  std::filesystem::path dir;
};

TEST_F(FileReadTest, ReadsAFileAsFromMemory) {
  GeodataBytes bytes;
  for (int k = 0; k < 300; ++k)
    bytes.Flat(k, -k).Complex().Multilayer({2, 3});
  const std::string path = Write("a.dat", bytes.Take());
  const FileRead file = ReadGeodataFile(path, *state, events);
  EXPECT_EQ(file.error, "");
  EXPECT_EQ(file.summary.storedBlocks, 900);
  EXPECT_EQ(events.log.at(0), "name:a.dat");
  // Blocks come in threes, so index 3 is the flat block of k = 1, and the last one, 899, is at 3 *
  // 256 + 131.
  EXPECT_EQ(Block(0, 3).Height, 1.0f);
  EXPECT_EQ(Block(3, 131).BlockType, 0x0041);
}

// A FIFO opened plainly for reading waits for a writer, and none comes here, so a blocking open
// would hang the test. /dev/zero has no end, so it has to be refused before reading starts.
TEST_F(FileReadTest, RefusesWhatIsNotARegularFile) {
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenError(fifo), Expected(fifo, "Not a regular file"));  // and does not block
  EXPECT_EQ(OpenError("/dev/zero"), Expected("/dev/zero", "Not a regular file"));
  EXPECT_EQ(OpenError(dir.string()), Expected(dir, "Is a directory"));

  const std::string socketPath = (dir / "socket").string();
  // Binding is what creates the socket's entry in the directory; nothing needs to listen on it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed, so copying at most one byte less than the array leaves the path
  // null-terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(OpenError(socketPath), Expected(socketPath, "Not a regular file"));
  ::close(fd);

  // Nothing is read and no event is raised.
  const FileRead file = ReadGeodataFile(fifo, *state, events);
  EXPECT_EQ(file.error, Expected(fifo, "Not a regular file"));
  EXPECT_FALSE(file.summary.signatureOk);
  EXPECT_TRUE(events.log.empty());
}

// A missing file and a missing directory on the way give the same reason, and the path shown has
// "." and ".." resolved: "./sub/../y.dat" appears as y.dat in the scratch directory although sub
// does not exist.
TEST_F(FileReadTest, ReportsFailuresWithTheFullPath) {
  EXPECT_EQ(OpenError((dir / "x.dat").string()),
            Expected(dir / "x.dat", "No such file or directory"));

  // A relative name is shown as an absolute path.
  const auto cwd = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back before the check, and
  // before TearDown removes the directory it points to.
  std::filesystem::current_path(dir);
  const std::string relative = OpenError("./sub/../y.dat");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(relative, Expected(dir / "y.dat", "No such file or directory"));
}

}  // namespace
