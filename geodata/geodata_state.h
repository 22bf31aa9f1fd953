#pragma once
// The block grid and the region values: what one geodata file says about its region.

#include <array>
#include <cstdint>

inline constexpr int kBlocksPerSide = 256;
inline constexpr int kBlockCount = kBlocksPerSide * kBlocksPerSide;
inline constexpr int kBlockSize = 128;  // world units per block side

// One block, indexed in the grid by xIndex * 256 + yIndex. Coordinates are world units.
struct TBlockRecord {
  float X = 0;  // world x of the block's corner
  float Y = 0;  // world y of the block's corner
  float Height = 0;
  float WaterLevel = 0;
  std::uint16_t BlockType = 0;
};

using TBlockGrid = std::array<TBlockRecord, kBlockCount>;

// Everything the reader writes. All zero at start; a read overwrites only the blocks its file
// holds, so a shorter file leaves the previous file's later blocks in place.
struct GeodataState {
  TBlockGrid BlockGrid{};
  float OriginX = 0;  // world x of the region's corner with the smallest x
  float OriginY = 0;
  float CenterX = 0;  // OriginX + 16384
  float CenterY = 0;
  float MinHeight = 0;  // lowest stored height of the last file, never above 0
};

// The program's one instance (1.3 MB: tests make their own on the heap, not on the stack).
extern GeodataState Geodata;
