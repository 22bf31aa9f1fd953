#pragma once
// Synthetic geodata regions for tests, benchmarks and the sample file: the same arguments always
// give the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// A whole, valid geodata file of 65536 blocks: rolling hills and valleys, a lake whose water
// level stands above the ground, complex blocks on the steepest quarter of the ground and a few
// clusters of multilayer blocks with cells of 1 to 10 layers.
std::vector<std::byte> MakeSampleRegion(int regionX, int regionY, std::uint32_t seed);

// Writes a region file's bytes: the header, then block after block. Heights are rounded to the
// nearest whole number and held within 16 bits.
class RegionWriter {
 public:
  RegionWriter(int regionX, int regionY);
  void Flat(double height, double waterLevel);
  // 64 cells of height and flags; the viewer does not interpret them.
  void Complex(double height);
  // One cell per entry of layers, each of that many layers 300 units apart.
  void Multilayer(std::uint16_t type, std::span<const int> layers, double height);
  // A bare type word, as a file with an unknown id holds one.
  void Word(int value);
  std::vector<std::byte> Take() { return std::move(bytes_); }

 private:
  void Byte(int value) { bytes_.push_back(static_cast<std::byte>(value & 0xFF)); }
  std::vector<std::byte> bytes_;
};
