/*
 * Turns regions into the tiles and scripts of the browser map. A region's numbers are shifted down
 * to a tile key and the key becomes a path. Finished tiles, in memory or read back from their
 * PNGs, are halved four at a time into the level below. The hash and the script both take the
 * first storedBlocks records of a GeodataState, so the region must have been read into it before.
 * Nothing is kept between calls.
 */
#include "tools/map_tiles.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/png_reading.h"

namespace {

// Each three bytes become four digits, and a short last group is filled up with zero bits. The
// single byte 0x41 gives the word 0x410000, whose first two digits are both 16, hence "QQ==".
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t word = 0;
    // The cast keeps a byte above 127 from being sign-extended over the bytes already in the word.
    for (std::size_t k = 0; k < 3; ++k)
      word = word << 8 | (k < n ? std::uint8_t(bytes[at + k]) : 0u);
    // n bytes need n + 1 digits, and the remaining places take the padding sign.
    for (std::size_t k = 0; k < 4; ++k)
      text += k <= n ? kDigits[(word >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}

}  // namespace

// z must lie from 0 to kTopLevel. Region 20_18 at level 6 is shifted by 2 and falls into tile (5,
// 4); at level 0 the shift is 8 and every region lands in (0, 0).
TileKey TileOver(RegionNumbers region, int z) {
  const int shift = kTopLevel - z;
  return {z, region.x >> shift, region.y >> shift};
}

std::string TilePath(const TileKey& tile) {
  return "tiles/" + std::to_string(tile.z) + "/" + std::to_string(tile.x) + "/" +
         std::to_string(tile.y) + ".png";
}

// Each child must be a full kTileSide square with four bytes a pixel, since it is indexed without
// a check.
Rgba8Picture HalveTiles(const std::array<const Rgba8Picture*, 4>& children) {
  Rgba8Picture tile{kTileSide, kTileSide,
                    std::vector<std::uint8_t>(std::size_t(kTileSide) * kTileSide * 4, 0)};
  constexpr int half = kTileSide / 2;
  for (int c = 0; c < 4; ++c) {
    const Rgba8Picture* child = children[c];
    if (child == nullptr) continue;
    const int left = (c % 2) * half, top = (c / 2) * half;
    for (int y = 0; y < half; ++y) {
      for (int x = 0; x < half; ++x) {
        unsigned sum[3] = {0, 0, 0}, alpha = 0;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            const std::uint8_t* p =
                &child->bytes[(std::size_t(2 * y + dy) * kTileSide + 2 * x + dx) * 4];
            for (int k = 0; k < 3; ++k)
              sum[k] += unsigned(p[k]) * p[3];
            alpha += p[3];
          }
        }
        // Four fully transparent pixels stay zero, and this also keeps the division below from
        // dividing by 0.
        if (alpha == 0) continue;
        std::uint8_t* out = &tile.bytes[(std::size_t(top + y) * kTileSide + left + x) * 4];
        // Adding half the divisor rounds to nearest. One opaque pixel of value 200 beside three
        // transparent ones gives (51000 + 127) / 255 = 200, so the colour does not darken, and an
        // alpha of (255 + 2) / 4 = 64.
        for (int k = 0; k < 3; ++k)
          out[k] = std::uint8_t((sum[k] + alpha / 2) / alpha);
        out[3] = std::uint8_t((alpha + 2) / 4);
      }
    }
  }
  return tile;
}

bool Blank(const Rgba8Picture& tile) {
  for (std::size_t at = 3; at < tile.bytes.size(); at += 4) {
    if (tile.bytes[at] != 0) return false;
  }
  return true;
}

std::uint64_t BlocksHash(const GeodataState& state, int storedBlocks) {
  // Packed first: the records' padding bytes are not part of what was read.
  std::string packed(std::size_t(storedBlocks) * 10 + 4, '\0');
  std::memcpy(packed.data(), &storedBlocks, 4);
  for (int k = 0; k < storedBlocks; ++k) {
    const TBlockRecord& block = state.BlockGrid[k];
    char* at = packed.data() + 4 + std::size_t(k) * 10;
    std::memcpy(at, &block.BlockType, 2);
    std::memcpy(at + 2, &block.Height, 4);
    std::memcpy(at + 6, &block.WaterLevel, 4);
  }
  return std::hash<std::string_view>{}(packed);
}

std::optional<std::string> RegionDataScript(RegionNumbers region, const GeodataState& state,
                                            int storedBlocks) {
  const std::size_t n = std::size_t(storedBlocks);
  std::string planes(4 + 6 * n, '\0');
  for (int k = 0; k < 4; ++k)
    planes[std::size_t(k)] = char(std::uint32_t(storedBlocks) >> (8 * k));
  int height = 0, water = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const TBlockRecord& block = state.BlockGrid[k];
    // Changes are kept modulo 65536: a step from 100 down to 60 is stored as 65496, low byte D8
    // and high byte FF. The first block counts from 0.
    const auto dh = std::uint16_t(int(block.Height) - height);
    const auto dw = std::uint16_t(int(block.WaterLevel) - water);
    height = int(block.Height);
    water = int(block.WaterLevel);
    const std::uint16_t words[3] = {block.BlockType, dh, dw};
    for (std::size_t w = 0; w < 3; ++w) {
      planes[4 + (2 * w) * n + k] = char(words[w] & 0xFF);
      planes[4 + (2 * w + 1) * n + k] = char(words[w] >> 8);
    }
  }
  // Room for the worst case, so the output cannot be too small. compress2 then sets size to the
  // true length, to which the string is cut.
  uLongf size = compressBound(uLong(planes.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(planes.data()), uLong(planes.size()), 2) != Z_OK)
    return std::nullopt;
  packed.resize(size);
  return "vardokRegionData(\"" + RegionLabel(region) + "\", \"" + Base64(packed) + "\");\n";
}

std::optional<Rgba8Picture> ReadRgbaPng(const std::string& path) {
  std::optional<ReadPicture> read = ReadPng(path);
  // Other layouts are turned away because Rgba8Picture and HalveTiles count on four bytes a pixel.
  if (!read || read->colourType != PNG_COLOR_TYPE_RGBA || read->bitDepth != 8) return std::nullopt;
  return Rgba8Picture{read->width, read->height, std::move(read->bytes)};
}
