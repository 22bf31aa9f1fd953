#pragma once
// A synthetic world of geodata files, one per region, whose terrain runs on across the regions'
// borders: heights come from noise over world block coordinates, so two neighbouring regions
// meet as two neighbouring blocks inside a region do. The same arguments always give the same
// bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "world/catalogue.h"

// Region numbers x0..x1 by y0..y1, both ends included.
struct RegionRange {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

enum class WorldDefect : std::uint8_t {
  None,
  WrongSignature,  // the signature is 0x00100081
  UnknownId,       // the type word 0x0201 stands before the middle block of the stream
  Incomplete,      // the file ends after its first 1000 blocks
};

struct WorldFile {
  std::string name;
  RegionNumbers region;  // whose terrain the file holds
  WorldDefect defect = WorldDefect::None;
};

// With defects the world must be at least this many regions wide and high, so that each defect
// has a square of its own.
inline constexpr int kDefectsMinSide = 3;

// The files of the world over range, each named xx_yy_conv.dat. With defects, (x0+1, y0+1) and
// (x1-1, y1-1) have no file of their own; the file of (x0+2, y0) has a wrong signature, the file
// of (x0, y0+2) an unknown block id and the file of (x1, y1) ends after 1000 blocks;
// dup_x0_y0_conv.dat is a copy of (x0, y0), and a copy of (x0+1, y0) is misnamed after the
// missing square (x0+1, y0+1).
std::vector<WorldFile> PlanSampleWorld(const RegionRange& range, bool defects);

// A whole region of the world of seed, 65536 blocks: hills and valleys, lakes standing at one
// water level for the whole world, complex blocks on steep dry ground and clusters of multilayer
// blocks with cells of 1 to 10 layers.
std::vector<std::byte> MakeWorldRegion(RegionNumbers region, std::uint32_t seed,
                                       WorldDefect defect = WorldDefect::None);

// A changed copy of a world, as make-sample-geodata --edit makes it: the flat blocks of one
// region with xIndex i0..i1 and yIndex j0..j1 raised by `rise` (lowered when negative), their
// heights held within 16 bits. Complex and multilayer blocks keep their bytes.
struct RegionEdit {
  RegionNumbers region;
  int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  int rise = 0;
};

// Applies to the bytes of a file holding `region`'s terrain the edits of that region.
void ApplyEdits(std::span<std::byte> file, RegionNumbers region, std::span<const RegionEdit> edits);
