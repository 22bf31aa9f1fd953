#include "tools/sample_world.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "geodata/block_stream.h"
#include "geodata/geodata_state.h"
#include "tools/sample_region.h"

namespace {

constexpr int kSide = kBlocksPerSide;
constexpr double kSeaLevel = -150;  // the water level of every flat block in the world
constexpr double kSteepSlope = 27;  // height step to a neighbour from which dry ground is complex
constexpr int kUnknownId = 0x0201;
constexpr int kIncompleteBlocks = 1000;  // blocks an incomplete file holds

// Value noise octaves: lattice spacing in blocks, amplitude in height units, and a shift of the
// lattice. The noise is flattest along lattice lines; shifted, the lines of the octaves fall apart
// and none falls on a region border, so borders look like any other line of blocks.
struct Octave {
  int cell;
  double amplitude;
  int shift;
};
constexpr Octave kOctaves[] = {{512, 1500, 173}, {128, 1300, 89}, {64, 900, 41},
                               {32, 350, 19},    {16, 120, 11},   {8, 40, 5}};
constexpr double kBaseHeight = 1200;

constexpr int kLakeCell = 320;  // at most one lake per square of this many blocks
constexpr double kLakeMaxRadius = 40;
constexpr int kClusterCell = 128;  // one cluster of multilayer blocks per square of this many
constexpr double kClusterMaxRadius = 9;

// What each stream of draws is for, so that no two share their values.
enum class Stream : std::uint64_t { Octave, Lake = 16, Cluster, Cells };

std::uint64_t Mix(std::uint64_t z) {  // SplitMix64's finaliser
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// Values drawn from a hash of the seed, a purpose and a place in the world: they do not depend on
// which region asks, nor in which order. Integer arithmetic and + - * / only, so the results are
// the same on every IEEE machine.
class Draws {
 public:
  Draws(std::uint32_t seed, Stream stream, std::int64_t a, std::int64_t b)
      : state_(Mix(Mix(Mix(seed + (static_cast<std::uint64_t>(stream) << 32)) ^
                       static_cast<std::uint64_t>(a)) ^
                   static_cast<std::uint64_t>(b))) {}
  double Between(double low, double high) { return low + (high - low) * Unit(); }
  int Int(int low, int high) {  // [low, high]
    return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }

 private:
  std::uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15u); }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }  // [0, 1)
  std::uint64_t state_;
};

int FloorDiv(int value, int divisor) {
  return value / divisor - (value % divisor < 0 ? 1 : 0);
}

double SquaredDistance(double x, double y, double cx, double cy) {
  const double dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy;
}

// Round features, each centred somewhere in its cell of a grid over the world.
struct Lake {
  double x, y, radius;
  double bottom;  // the height the bowl reaches down to at its centre
};
struct Cluster {
  double x, y, radius;
  int type;  // the type word of its multilayer blocks
};

// The features of every cell whose feature can reach the blocks low..high (world block
// coordinates, both ends included) each way; draw gives the feature of one cell, if it has one.
template <typename Draw>
auto FeaturesNear(int lowX, int highX, int lowY, int highY, int cell, double maxRadius, Draw draw) {
  const int reach = static_cast<int>(maxRadius) + 1;
  std::vector<typename std::invoke_result_t<Draw, int, int>::value_type> features;
  for (int i = FloorDiv(lowX - reach, cell); i <= FloorDiv(highX + reach, cell); ++i) {
    for (int j = FloorDiv(lowY - reach, cell); j <= FloorDiv(highY + reach, cell); ++j) {
      if (const auto feature = draw(i, j)) features.push_back(*feature);
    }
  }
  return features;
}

double Smooth(double t) {
  return t * t * (3 - 2 * t);
}

// The height of the ground at world block (x, y) before any lake is pressed into it.
double HillHeight(std::uint32_t seed, int x, int y) {
  double height = kBaseHeight;
  for (int octave = 0; octave < std::ssize(kOctaves); ++octave) {
    const Octave& o = kOctaves[octave];
    const int sx = x + o.shift, sy = y + o.shift;
    const int i = sx / o.cell, j = sy / o.cell;
    const auto lattice = [&](int di, int dj) {
      return Draws(seed, static_cast<Stream>(octave), i + di, j + dj)
          .Between(-o.amplitude, o.amplitude);
    };
    const double u = Smooth(static_cast<double>(sx % o.cell) / o.cell);
    const double v = Smooth(static_cast<double>(sy % o.cell) / o.cell);
    const double low = lattice(0, 0) + (lattice(1, 0) - lattice(0, 0)) * u;
    const double high = lattice(0, 1) + (lattice(1, 1) - lattice(0, 1)) * u;
    height += low + (high - low) * v;
  }
  return height;
}

// The ground heights of one region's blocks and of one more column and row beyond them (the
// first of the next regions), so that every block has the neighbours its slope is taken from.
class RegionTerrain {
 public:
  RegionTerrain(std::uint32_t seed, RegionNumbers region)
      : x0_(region.x * kSide), y0_(region.y * kSide), height_(kPoints * kPoints) {
    // Lakes: bowls pressed into the ground down towards a bottom below the water level.
    const auto lakes = FeaturesNear(
        x0_, x0_ + kSide, y0_, y0_ + kSide, kLakeCell, kLakeMaxRadius,
        [seed](int i, int j) -> std::optional<Lake> {
          Draws draw(seed, Stream::Lake, i, j);
          if (draw.Between(0, 1) < 0.25) return std::nullopt;
          return Lake{(i + draw.Between(0, 1)) * kLakeCell, (j + draw.Between(0, 1)) * kLakeCell,
                      draw.Between(22, kLakeMaxRadius), kSeaLevel - draw.Between(300, 700)};
        });
    for (int x = 0; x < kPoints; ++x) {
      for (int y = 0; y < kPoints; ++y) {
        double height = HillHeight(seed, x0_ + x, y0_ + y);
        for (const Lake& lake : lakes) {
          const double t =
              SquaredDistance(x0_ + x, y0_ + y, lake.x, lake.y) / (lake.radius * lake.radius);
          if (t < 1 && height > lake.bottom) height -= (height - lake.bottom) * (1 - t) * (1 - t);
        }
        height_[static_cast<std::size_t>(x * kPoints + y)] = height;
      }
    }
    clusters_ =
        FeaturesNear(x0_, x0_ + kSide - 1, y0_, y0_ + kSide - 1, kClusterCell, kClusterMaxRadius,
                     [seed](int i, int j) -> std::optional<Cluster> {
                       Draws draw(seed, Stream::Cluster, i, j);
                       return Cluster{(i + draw.Between(0, 1)) * kClusterCell,
                                      (j + draw.Between(0, 1)) * kClusterCell,
                                      draw.Between(4, kClusterMaxRadius), draw.Int(0x0041, 0x01FF)};
                     });
  }

  // (x, y) counted from the region's corner, up to 256 each.
  double Height(int x, int y) const { return height_[static_cast<std::size_t>(x * kPoints + y)]; }

  // The type word of the multilayer cluster over block (x, y) of the region, or 0. Where
  // clusters overlap, the one of the last cell in the world's order wins, whichever region asks.
  int ClusterType(int x, int y) const {
    int type = 0;
    for (const Cluster& cluster : clusters_) {
      const double reach = cluster.radius * cluster.radius;
      if (SquaredDistance(x0_ + x, y0_ + y, cluster.x, cluster.y) < reach) type = cluster.type;
    }
    return type;
  }

  int x0() const { return x0_; }
  int y0() const { return y0_; }

 private:
  static constexpr int kPoints = kSide + 1;
  int x0_, y0_;  // world block coordinates of the region's corner
  std::vector<double> height_;
  std::vector<Cluster> clusters_;
};

}  // namespace

std::vector<WorldFile> PlanSampleWorld(const RegionRange& range, bool defects) {
  const RegionNumbers first{range.x0, range.y0};
  const auto isLeftOut = [&](RegionNumbers region) {
    return region == RegionNumbers{range.x0 + 1, range.y0 + 1} ||
           region == RegionNumbers{range.x1 - 1, range.y1 - 1};
  };
  std::vector<WorldFile> files;
  for (int x = range.x0; x <= range.x1; ++x) {
    for (int y = range.y0; y <= range.y1; ++y) {
      const RegionNumbers region{x, y};
      WorldFile file{RegionFileName(region), region};
      if (defects) {
        if (isLeftOut(region)) continue;
        if (region == RegionNumbers{range.x0 + 2, range.y0})
          file.defect = WorldDefect::WrongSignature;
        if (region == RegionNumbers{range.x0, range.y0 + 2}) file.defect = WorldDefect::UnknownId;
        if (region == RegionNumbers{range.x1, range.y1}) file.defect = WorldDefect::Incomplete;
      }
      files.push_back(std::move(file));
    }
  }
  if (defects) {
    files.push_back({"dup_" + RegionFileName(first), first});
    files.push_back({RegionFileName({range.x0 + 1, range.y0 + 1}), {range.x0 + 1, range.y0}});
  }
  return files;
}

std::vector<std::byte> MakeWorldRegion(RegionNumbers region, std::uint32_t seed,
                                       WorldDefect defect) {
  const RegionTerrain terrain(seed, region);
  RegionWriter out(region.x, region.y);
  const int blocks = defect == WorldDefect::Incomplete ? kIncompleteBlocks : kBlockCount;
  for (int k = 0; k < blocks; ++k) {
    if (defect == WorldDefect::UnknownId && k == kBlockCount / 2) out.Word(kUnknownId);
    const int x = k / kSide, y = k % kSide;
    const double height = terrain.Height(x, y);
    const double slope = std::max(std::fabs(terrain.Height(x + 1, y) - height),
                                  std::fabs(terrain.Height(x, y + 1) - height));
    const bool dry = height > kSeaLevel;
    const int clusterType = terrain.ClusterType(x, y);
    if (dry && clusterType != 0) {
      Draws draw(seed, Stream::Cells, terrain.x0() + x, terrain.y0() + y);
      std::vector<int> layers(static_cast<std::size_t>(draw.Int(1, 6)));
      for (int& count : layers)
        count = draw.Int(1, 10);
      out.Multilayer(static_cast<std::uint16_t>(clusterType), layers, height);
    } else if (dry && slope >= kSteepSlope) {
      out.Complex(height);
    } else {
      out.Flat(height, kSeaLevel);
    }
  }
  std::vector<std::byte> bytes = out.Take();
  if (defect == WorldDefect::WrongSignature) bytes[2] = std::byte{0x81};
  return bytes;
}

void ApplyEdits(std::span<std::byte> file, RegionNumbers region,
                std::span<const RegionEdit> edits) {
  BlockStream stream(file);
  StreamBlock block;
  for (int k = 0; stream.Next(block); ++k) {
    if (block.type != 0) continue;
    const int i = k / kSide, j = k % kSide;
    int height = block.height;
    for (const RegionEdit& edit : edits) {
      if (edit.region == region && i >= edit.i0 && i <= edit.i1 && j >= edit.j0 && j <= edit.j1)
        height = std::clamp(height + edit.rise, -32768, 32767);
    }
    // The height word follows the type word.
    const std::size_t at = static_cast<std::size_t>(block.bytes.data() - file.data()) + 2;
    file[at] = static_cast<std::byte>(height & 0xFF);
    file[at + 1] = static_cast<std::byte>((height >> 8) & 0xFF);
  }
}
