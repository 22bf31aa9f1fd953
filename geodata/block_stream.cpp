#include "geodata/block_stream.h"

#include <algorithm>

#include "geodata/geodata_state.h"

namespace {

constexpr std::uint16_t kFlatType = 0x0000;
constexpr std::uint16_t kComplexType = 0x0040;
constexpr std::uint16_t kMultilayerLast = 0x01FF;
constexpr std::size_t kFlatSize = 6;
constexpr std::size_t kComplexSize = 130;
constexpr std::uint16_t kMaxLayerCount = 63;

std::uint16_t Word(const std::byte* p) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(p[0]) |
                                    std::to_integer<unsigned>(p[1]) << 8);
}

}  // namespace

BlockStream::BlockStream(std::span<const std::byte> file)
    : file_(file), pos_(std::min(file.size(), kGeodataHeaderSize)) {}

bool BlockStream::Next(StreamBlock& block) {
  const std::byte* const data = file_.data();
  const std::size_t size = file_.size();
  while (count_ < kBlockCount && size - pos_ >= 2) {
    const std::size_t start = pos_;
    const std::uint16_t type = Word(data + start);
    if (type == kFlatType) {
      if (size - start < kFlatSize) break;
      height_ = static_cast<std::int16_t>(Word(data + start + 2));
      waterLevel_ = static_cast<std::int16_t>(Word(data + start + 4));
      pos_ += kFlatSize;
    } else if (type == kComplexType) {
      if (size - start < kComplexSize) break;
      pos_ += kComplexSize;
    } else if (type > kComplexType && type <= kMultilayerLast) {
      pos_ += 2;
      // Cells up to the next type word, or to the end of the file (a lone last byte is left).
      while (size - pos_ >= 2) {
        const std::uint16_t count = Word(data + pos_);
        if (count == 0 || count > kMaxLayerCount) break;
        const std::size_t cellSize = 2 + 2 * std::size_t{count};
        if (size - pos_ < cellSize) {
          pos_ = size;  // a cell cut short: the block is not whole
          return false;
        }
        pos_ += cellSize;
      }
    } else {
      pos_ += 2;  // an unknown type word, which the reader reports and passes over
      continue;
    }
    block = {type, height_, waterLevel_, file_.subspan(start, pos_ - start)};
    ++count_;
    return true;
  }
  pos_ = size;
  return false;
}
