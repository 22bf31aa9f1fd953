/*
 * Shifts each stored height or water level up by 32768 and turns the grid's x-major order into the
 * picture's row order.
 */
#include "tools/export_heightmap.h"

#include <cstdint>

Grey16Picture HeightmapPicture(const GeodataState& state, int storedBlocks, bool water) {
  Grey16Picture picture{kBlocksPerSide, kBlocksPerSide,
                        std::vector<std::uint16_t>(std::size_t{kBlockCount}, 0)};
  for (int k = 0; k < storedBlocks; ++k) {
    const TBlockRecord& block = state.BlockGrid[k];
    const int xIndex = k / kBlocksPerSide;
    const int yIndex = k % kBlocksPerSide;
    // Heights and water levels are whole numbers from -32768 to 32767.
    const float value = (water ? block.WaterLevel : block.Height) + 32768.0f;
    // Block 258 has xIndex 1 and yIndex 2, so it fills pixel 513.
    picture.pixels[yIndex * kBlocksPerSide + xIndex] = static_cast<std::uint16_t>(value);
  }
  return picture;
}
