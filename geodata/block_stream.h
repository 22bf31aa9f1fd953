#pragma once
// Walks the block stream of a geodata file held in memory, block by block, as the reader stores
// the blocks, and gives each block's own bytes too. Comparing two files needs those bytes, which
// the reader skips; it stays as it is, and this walk follows its rules: unknown type words are
// passed over two bytes at a time, a multilayer block's cells end at a word of 0 or of 0x0040
// and above, the walk ends after the 65536th block or where the file ends.

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kGeodataHeaderSize = 18;

struct StreamBlock {
  std::uint16_t type = 0;  // the type word
  // A flat block's own; a complex or multilayer block's are the last flat block's before it
  // (0 before the first), as the reader stores them.
  std::int16_t height = 0;
  std::int16_t waterLevel = 0;
  std::span<const std::byte> bytes;  // the whole block, from its type word on
};

class BlockStream {
 public:
  // file: a whole file, header included; the header is not looked at.
  explicit BlockStream(std::span<const std::byte> file);

  // The next whole block, or false at the end of the stream. A block the file cuts short is not
  // whole: the stream ends before it, as the catalogue counts the blocks a file holds.
  bool Next(StreamBlock& block);

 private:
  std::span<const std::byte> file_;
  std::size_t pos_;
  int count_ = 0;
  std::int16_t height_ = 0;
  std::int16_t waterLevel_ = 0;
};
