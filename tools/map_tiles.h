#pragma once
// The map as a pyramid of 256 px tiles for a web map. Level 8 is one pixel a block, one region a
// tile, tile (x, y) the region with those numbers; each level below halves the one above, down to
// level 0, where the 256 × 256 regions of any world fit one tile. Tiles are numbered from region
// 0_0, not from the world's box, so a square added at an edge moves no tile. Window-free.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "geodata/geodata_state.h"
#include "tools/png_writer.h"
#include "world/catalogue.h"

inline constexpr int kTileSide = 256;
inline constexpr int kTopLevel = 8;

struct TileKey {
  int z = 0, x = 0, y = 0;
  friend auto operator<=>(const TileKey&, const TileKey&) = default;
};

// The tile of level z that holds the region's square.
TileKey TileOver(RegionNumbers region, int z);
// "tiles/Z/X/Y.png", relative to the map's folder.
std::string TilePath(const TileKey& tile);

// A level's tile from its four children (top left, top right, bottom left, bottom right; none for
// a tile not written): each pixel the average of the 2 × 2 it covers, colours weighted by their
// alpha, the alpha the mean, as --px-per-block 1/2 averages blocks.
Rgba8Picture HalveTiles(const std::array<const Rgba8Picture*, 4>& children);
// Whether no pixel of the tile shows anything.
bool Blank(const Rgba8Picture& tile);

// A hash of what a file's blocks draw from: the first storedBlocks blocks' kinds, heights and
// water levels, and their count. Equal hashes: the same tile and the same region data.
std::uint64_t BlocksHash(const GeodataState& state, int storedBlocks);

// The page's script of a region's blocks: vardokRegionData("xx_yy", "BASE64"), the payload the
// zlib stream of storedBlocks (4 bytes, little-endian) and then, for the blocks in grid order
// (xIndex × 256 + yIndex), six planes of one byte per block: the type word's low and high bytes,
// the height's and the water level's change from the block before, low and high bytes. Planes
// of small changes compress well on smooth ground; zlib level 2 keeps a rugged region below 64
// KB (as base64) at a third of level 6's time. None when memory ran out.
std::optional<std::string> RegionDataScript(RegionNumbers region, const GeodataState& state,
                                            int storedBlocks);

// The RGBA picture of a PNG this program wrote; none when it cannot be read.
std::optional<Rgba8Picture> ReadRgbaPng(const std::string& path);
