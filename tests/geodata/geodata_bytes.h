#pragma once
// Builds small geodata files byte by byte for tests.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

class GeodataBytes {
 public:
  // The 18-byte header with the right signature.
  GeodataBytes(int regionX = 20, int regionY = 18) {
    Byte(regionX).Byte(regionY).Word(0x0080).Word(0x0010);
    for (int i = 0; i < 12; ++i)
      Byte(0);
  }

  GeodataBytes& Byte(int value) {
    bytes_.push_back(static_cast<std::byte>(value & 0xFF));
    return *this;
  }
  GeodataBytes& Word(int value) { return Byte(value).Byte(value >> 8); }
  GeodataBytes& Flat(int height, int waterLevel) { return Word(0).Word(height).Word(waterLevel); }
  GeodataBytes& Complex() {
    Word(0x0040);
    for (int i = 0; i < 128; ++i)
      Byte(0x5A);
    return *this;
  }
  // A multilayer block with one cell per entry, each of that many layers.
  GeodataBytes& Multilayer(std::initializer_list<int> layerCounts, int type = 0x0041) {
    Word(type);
    for (int count : layerCounts) {
      Word(count);
      for (int i = 0; i < count; ++i)
        Word(0x7F7F);
    }
    return *this;
  }

  // `count` flat blocks of one height and water level; a whole region takes 65536.
  GeodataBytes& Flats(int count, int height = 10, int waterLevel = 0) {
    for (int i = 0; i < count; ++i)
      Flat(height, waterLevel);
    return *this;
  }

  std::vector<std::byte> Take() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::byte> bytes_;
};
