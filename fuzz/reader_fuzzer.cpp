// Feeds arbitrary bytes to the geodata reader, every input into the same grid, as the viewer does
// with consecutive files; the reader must stay inside the bytes and the grid. Each input is read
// again in small chunks, which must give the same grid, summary and messages, and walked block
// by block, which must give the blocks the reader stored.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "geodata/block_stream.h"
#include "geodata/reader.h"

namespace {

class CheckedEvents : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string& caption) override { log_ += caption + '\n'; }
  void SetCoordsCaption(const std::string& caption) override { log_ += caption + '\n'; }
  bool ShowMessage(const ReaderMessage& message, bool) override {
    log_ += MessageText(message) + '\n';
    return log_.size() < 4096;  // later messages are only counted, as the tools do
  }
  const std::string& Log() const { return log_; }

 private:
  std::string log_;
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto state = std::make_unique<GeodataState>();
  static const auto chunked = std::make_unique<GeodataState>();
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  CheckedEvents events;
  const ReadSummary summary = ReadGeodata(bytes, "fuzz.dat", *state, events);

  Check(summary.storedBlocks >= 0 && summary.storedBlocks <= kBlockCount);
  Check(summary.flatBlocks + summary.complexBlocks + summary.multilayerBlocks ==
        summary.storedBlocks);
  Check(summary.signatureOk || summary.messages == 1);
  Check(state->MinHeight <= 0.0f);
  for (int k = 0; k < summary.storedBlocks; ++k) {
    const TBlockRecord& block = state->BlockGrid[static_cast<std::size_t>(k)];
    Check(block.X == state->OriginX + static_cast<float>(128 * (k / kBlocksPerSide)));
    Check(block.Y == state->OriginY + static_cast<float>(128 * (k % kBlocksPerSide)));
    Check(block.Height >= state->MinHeight);
    Check(block.BlockType == 0x0000 || (block.BlockType >= 0x0040 && block.BlockType <= 0x01FF));
  }

  SpanChunkSource source(bytes, 1 + size % 131);
  CheckedEvents chunkedEvents;
  const ReadSummary again = ReadGeodata(source, "fuzz.dat", *chunked, chunkedEvents);
  Check(chunkedEvents.Log() == events.Log());
  Check(again.storedBlocks == summary.storedBlocks && again.messages == summary.messages &&
        again.flatBlocks == summary.flatBlocks && again.complexBlocks == summary.complexBlocks);
  Check(chunked->OriginX == state->OriginX && chunked->OriginY == state->OriginY &&
        chunked->MinHeight == state->MinHeight);
  // Both grids saw the same writes before, so the blocks this input stored are all that can differ.
  for (std::size_t k = 0; k < static_cast<std::size_t>(summary.storedBlocks); ++k) {
    const TBlockRecord &a = chunked->BlockGrid[k], &b = state->BlockGrid[k];
    Check(a.X == b.X && a.Y == b.Y && a.Height == b.Height && a.WaterLevel == b.WaterLevel &&
          a.BlockType == b.BlockType);
  }

  // The walk of a file with the signature: the whole blocks the reader stored (a block cut
  // short is not whole), in order.
  if (summary.signatureOk) {
    BlockStream stream(bytes);
    StreamBlock block;
    int walked = 0;
    while (stream.Next(block)) {
      Check(walked < summary.storedBlocks);
      const TBlockRecord& stored = state->BlockGrid[static_cast<std::size_t>(walked)];
      Check(block.type == stored.BlockType && block.height == stored.Height &&
            block.waterLevel == stored.WaterLevel);
      Check(block.bytes.data() >= bytes.data() &&
            block.bytes.data() + block.bytes.size() <= bytes.data() + bytes.size());
      ++walked;
    }
    Check(walked == summary.storedBlocks - (summary.lastBlockCut ? 1 : 0));
  }
  return 0;
}
