/*
 * Goes from a view pixel to a ground block and from the block to text: the pixel becomes a sight
 * line, the line is cast against the ground, and the index of the nearest corner picks the record
 * to print. That index is used unchanged in BlockGrid, so the ground must be laid out like the
 * grid, 256 corners to a side.
 */
#include "navigation/pointer_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "geodata/number_text.h"

namespace {

const char kDot[] = " \u00B7 ";  // a middle dot between the parts of a line

std::string Kind(std::uint16_t type) {
  if (type == 0x0000) return "flat";
  if (type == 0x0040) return "complex";
  char text[24];
  std::snprintf(text, sizeof text, "multilayer %04X", type);
  return text;
}

}  // namespace

SightLine PixelSightLine(const FrameTransforms& frame, int X, int Y) {
  // The half pixel aims at the centre, and y is flipped because viewport y grows upward: in a view
  // 600 high, Y = 0 gives 599.5 and Y = 599 gives 0.5.
  const double x = X + 0.5, y = frame.viewport[3] - (Y + 0.5);
  return {ScreenToWorld(frame, {x, y, 0.0}), ScreenToWorld(frame, {x, y, 1.0})};
}

std::string BlockReadout(const GeodataState& state, int block, char decimalSeparator) {
  const TBlockRecord& record = state.BlockGrid[block];
  const auto number = [&](float value) { return GeneralNumberText(value, decimalSeparator); };
  // The index is i * 256 + j, so 9673 prints as 37, 201.
  return "block " + std::to_string(block / kBlocksPerSide) + ", " +
         std::to_string(block % kBlocksPerSide) + kDot + "x=" + number(record.X) +
         " y=" + number(record.Y) + "\n" + Kind(record.BlockType) + kDot + "height " +
         number(record.Height) + kDot + "water " + number(record.WaterLevel);
}

std::optional<int> PointerBlock(const GroundSurface& ground, const FrameTransforms& frame, int X,
                                int Y) {
  const glm::ivec4& view = frame.viewport;
  // The far edges are exclusive: a view 800 wide starting at 0 takes X up to 799.
  if (X < view[0] || Y < view[1] || X >= view[0] + view[2] || Y >= view[1] + view[3])
    return std::nullopt;
  const SightLine sight = PixelSightLine(frame, X, Y);
  const std::optional<GroundHit> hit = ground.Cast(sight.from, sight.to);
  if (!hit) return std::nullopt;
  return hit->block;
}

std::string PointerReadout(const GroundSurface& ground, const GeodataState& state,
                           const FrameTransforms& frame, int X, int Y, char decimalSeparator) {
  const std::optional<int> block = PointerBlock(ground, frame, X, Y);
  return block ? BlockReadout(state, *block, decimalSeparator) : std::string();
}

std::string CopiedPosition(const GeodataState& state, int block, const std::string& line) {
  const TBlockRecord& record = state.BlockGrid[block];
  // Halves round away from zero, so 4736.5 is copied as 4737.
  std::string copied = std::to_string(std::llround(record.X)) + " " +
                       std::to_string(std::llround(record.Y)) + "\t" + line;
  std::replace(copied.begin(), copied.end(), '\n', ' ');
  return copied;
}
