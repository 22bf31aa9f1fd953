/*
 * Builds a synthetic region in memory and writes it out as the bytes of a geodata file.
 * MakeSampleRegion sums noise into a height field, presses a lake into it, picks a type for each
 * block and hands the blocks in stream order to RegionWriter, which appends low-byte-first words
 * to one buffer. All randomness comes from one generator seeded by the caller, so the order and
 * number of draws are part of the result: a draw added, removed or moved changes what follows it.
 * The region numbers reach only the header.
 */
#include "tools/sample_region.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "geodata/geodata_state.h"

namespace {

constexpr int kSide = kBlocksPerSide;
constexpr std::uint16_t kComplexType = 0x0040;
constexpr std::uint16_t kFlatType = 0x0000;

// Draws from a fixed generator with arithmetic of our own, since the standard distributions
// differ between library implementations.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // Keeps the top 24 of 32 random bits and divides by 2^24, which a double holds exactly, so 1.0
  // is never reached.
  double Unit() { return static_cast<double>(engine_() >> 8) / 16777216.0; }  // [0, 1)
  double Between(double low, double high) { return low + (high - low) * Unit(); }
  int Int(int low, int high) {  // [low, high]
    // Needs low <= high; Int(3, 5) takes the remainder by 3 and so gives 3, 4 or 5.
    return low + static_cast<int>(engine_() % static_cast<std::uint32_t>(high - low + 1));
  }

 private:
  std::mt19937 engine_;
};

using Field = std::vector<double>;  // one value per block, indexed x * 256 + y

double& At(Field& field, int x, int y) {
  return field[static_cast<std::size_t>(x * kSide + y)];
}

// Smoothly interpolated random values on a lattice of `cell` blocks, scaled to +-amplitude.
// Only + - * / are used, so the result is the same on every IEEE machine.
void AddValueNoise(Field& height, Random& random, int cell, double amplitude) {
  // Each block needs the lattice point after its own: with cell 128, block 255 lies in cell 1 and
  // reads point 2. The count also fixes how many values are drawn here, so changing it alters
  // everything drawn later.
  const int points = kSide / cell + 2;
  std::vector<double> lattice(static_cast<std::size_t>(points * points));
  for (double& v : lattice)
    v = random.Between(-amplitude, amplitude);
  const auto latticeAt = [&](int i, int j) {
    return lattice[static_cast<std::size_t>(i * points + j)];
  };
  const auto smooth = [](double t) { return t * t * (3 - 2 * t); };
  for (int x = 0; x < kSide; ++x) {
    for (int y = 0; y < kSide; ++y) {
      const int i = x / cell, j = y / cell;
      // For x = 40 and cell 32, i is 1 and the fraction 8/32 = 0.25, which smooth turns into
      // 0.15625.
      const double u = smooth(static_cast<double>(x % cell) / cell);
      const double v = smooth(static_cast<double>(y % cell) / cell);
      const double low = latticeAt(i, j) + (latticeAt(i + 1, j) - latticeAt(i, j)) * u;
      const double high = latticeAt(i, j + 1) + (latticeAt(i + 1, j + 1) - latticeAt(i, j + 1)) * u;
      At(height, x, y) += low + (high - low) * v;
    }
  }
}

double SquaredDistance(int x, int y, double cx, double cy) {
  const double dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy;
}

std::int16_t ToInt16(double value) {
  // Halves round up, so -2.5 becomes -2. The clamp comes before the cast because converting a
  // double outside the target's range is undefined.
  return static_cast<std::int16_t>(std::clamp(std::floor(value + 0.5), -32768.0, 32767.0));
}

}  // namespace

// The header takes 18 bytes. The two words after the region numbers form the signature, whose
// first byte is at offset 2, where MakeWorldRegion overwrites it to spoil a file.
RegionWriter::RegionWriter(int regionX, int regionY) {
  Byte(regionX);
  Byte(regionY);
  Word(0x0080);
  Word(0x0010);
  for (int i = 0; i < 12; ++i)
    Byte(0);
}

// Low byte first, and only the low 16 bits are kept: -2 is stored as FE FF.
void RegionWriter::Word(int value) {
  Byte(value);
  Byte(value >> 8);
}

void RegionWriter::Flat(double height, double waterLevel) {
  Word(kFlatType);
  Word(ToInt16(height));
  Word(ToInt16(waterLevel));
}

void RegionWriter::Complex(double height) {
  Word(kComplexType);
  // The height sits above the lowest bit, which alternates from cell to cell: height 1200 gives
  // 2400, 2401, 2400 and so on.
  for (int cell = 0; cell < 64; ++cell)
    Word(ToInt16(height) << 1 | (cell & 1));
}

void RegionWriter::Multilayer(std::uint16_t type, std::span<const int> layers, double height) {
  Word(type);
  for (const int count : layers) {
    Word(count);
    // Layers go from the lowest up: a count of 3 at height 100 writes the words 3, 200, 800 and
    // 1400.
    for (int layer = 0; layer < count; ++layer)
      Word(ToInt16(height + 300.0 * layer) << 1);
  }
}

std::vector<std::byte> MakeSampleRegion(int regionX, int regionY, std::uint32_t seed) {
  Random random(seed);

  // Rolling hills: a broad base level plus octaves of value noise.
  Field height(kBlockCount, 1200.0);
  AddValueNoise(height, random, 128, 1400);
  AddValueNoise(height, random, 64, 900);
  AddValueNoise(height, random, 32, 350);
  AddValueNoise(height, random, 16, 120);
  AddValueNoise(height, random, 8, 40);

  // A lake: a bowl pressed into the ground, filled to about half its depth.
  const double lakeX = random.Between(70, 186), lakeY = random.Between(70, 186);
  // With centres from 70 to 186 and a radius below 34, the whole bowl stays inside the region.
  const double lakeRadius = random.Between(22, 34);
  const double lakeDepth = random.Between(900, 1300);
  for (int x = 0; x < kSide; ++x) {
    for (int y = 0; y < kSide; ++y) {
      const double t = SquaredDistance(x, y, lakeX, lakeY) / (lakeRadius * lakeRadius);
      // Halfway to the rim t is 0.25 and the ground drops by 0.5625 of the depth; at the rim the
      // drop fades to zero without a step.
      if (t < 1) At(height, x, y) -= lakeDepth * (1 - t) * (1 - t);
    }
  }
  const double lakeLevel =
      At(height, static_cast<int>(lakeX), static_cast<int>(lakeY)) + 0.55 * lakeDepth;

  // Complex blocks on the steepest quarter of the dry ground.
  Field slope(kBlockCount, 0.0);
  std::vector<double> drySlopes;
  for (int x = 0; x < kSide; ++x) {
    for (int y = 0; y < kSide; ++y) {
      const double h = At(height, x, y);
      // In the last column or row the neighbour is the block itself, so that direction adds no
      // slope.
      const double dx = std::fabs(At(height, std::min(x + 1, kSide - 1), y) - h);
      const double dy = std::fabs(At(height, x, std::min(y + 1, kSide - 1)) - h);
      At(slope, x, y) = std::max(dx, dy);
      if (h > lakeLevel) drySlopes.push_back(At(slope, x, y));
    }
  }
  // The quarter is of all blocks, capped by the number of dry ones. With no dry block, steep stays
  // infinite and nothing becomes complex.
  const std::size_t steepCount = std::min<std::size_t>(kBlockCount / 4, drySlopes.size());
  double steep = std::numeric_limits<double>::infinity();
  if (steepCount > 0) {
    const auto last = drySlopes.begin() + static_cast<std::ptrdiff_t>(steepCount - 1);
    // Sorts only as far as needed to put the steepCount-th largest slope at last. Blocks that tie
    // with it also pass the >= test below.
    std::nth_element(drySlopes.begin(), last, drySlopes.end(), std::greater<>());
    steep = *last;
  }

  std::vector<std::uint16_t> type(kBlockCount, kFlatType);
  for (int k = 0; k < kBlockCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (height[i] > lakeLevel && slope[i] >= steep) type[i] = kComplexType;
  }

  // A few clusters of multilayer blocks (bridges, buildings, caves) on dry ground.
  const int clusters = random.Int(3, 5);
  for (int c = 0; c < clusters; ++c) {
    const double cx = random.Between(20, 236), cy = random.Between(20, 236);
    const double radius = random.Between(4, 9);
    // The range starts above kComplexType, so a cluster's type cannot be mistaken for flat or
    // complex when the blocks are written.
    const auto clusterType = static_cast<std::uint16_t>(random.Int(0x0041, 0x01FF));
    for (int x = 0; x < kSide; ++x) {
      for (int y = 0; y < kSide; ++y) {
        const auto i = static_cast<std::size_t>(x * kSide + y);
        if (SquaredDistance(x, y, cx, cy) < radius * radius && height[i] > lakeLevel) {
          // Replaces a complex type or that of an earlier cluster; blocks at or below the lake
          // level stay flat.
          type[i] = clusterType;
        }
      }
    }
  }

  RegionWriter out(regionX, regionY);
  for (int k = 0; k < kBlockCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (type[i] == kFlatType) {
      out.Flat(height[i], lakeLevel);
    } else if (type[i] == kComplexType) {
      out.Complex(height[i]);
    } else {
      // These draws happen while writing, so they depend on the block order and on which blocks
      // the clusters cover.
      std::vector<int> layers(static_cast<std::size_t>(random.Int(1, 6)));
      for (int& count : layers)
        count = random.Int(1, 10);
      out.Multilayer(type[i], layers, height[i]);
    }
  }
  return out.Take();
}
