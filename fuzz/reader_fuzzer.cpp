// Feeds arbitrary bytes to the geodata reader, every input into the same grid, as the viewer does
// with consecutive files; the reader must stay inside the bytes and the grid.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "geodata/reader.h"

namespace {

class CheckedEvents : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string& caption) override { sink_ += caption.size(); }
  void SetCoordsCaption(const std::string& caption) override { sink_ += caption.size(); }
  bool ShowMessage(const ReaderMessage& message, bool) override {
    sink_ += MessageText(message).size();
    return true;
  }

 private:
  std::size_t sink_ = 0;
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto state = std::make_unique<GeodataState>();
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
  return 0;
}
