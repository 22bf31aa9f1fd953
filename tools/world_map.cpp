/*
 * Paints regions into one RGBA picture, a square for each, and turns a catalogue entry into a line
 * of JSON. LayOutMap finds the box of squares from the entries that have a region, EmptyMap makes
 * a transparent picture of that size, and SquareRect gives the place of a region's square in it.
 * The drawing functions all write through PutPixel, which overwrites and never blends, so
 * hatching, borders and labels must come after the ground they are to cover.
 */
#include "tools/world_map.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <nlohmann/json.hpp>

#include "geodata/mesh_builder.h"

namespace {

constexpr std::array<std::uint8_t, 4> kGreyBorder{96, 96, 96, 255};
constexpr std::array<std::uint8_t, 4> kRed{230, 0, 0, 255};
constexpr std::array<std::uint8_t, 4> kLabelBox{24, 24, 24, 255};
constexpr std::array<std::uint8_t, 4> kWhite{255, 255, 255, 255};

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// One row of five bits (bit 4 the leftmost pixel) per line.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;
// Digits 0..9 and '_'.
constexpr std::array<Glyph, 11> kGlyphs{{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // _
}};
// Capital letters A..Z, for the legends.
constexpr std::array<Glyph, 26> kLetters{{
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
}};
constexpr Glyph kPlus{0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00};
constexpr Glyph kMinus{0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00};

// The glyph of c; none for a space or a character the font lacks.
const Glyph* GlyphOf(char c) {
  if (c >= '0' && c <= '9') return &kGlyphs[std::size_t(c - '0')];
  if (c >= 'A' && c <= 'Z') return &kLetters[std::size_t(c - 'A')];
  if (c == '_') return &kGlyphs[10];
  if (c == '+') return &kPlus;
  if (c == '-') return &kMinus;
  return nullptr;
}

// Blocks are stored column by column: i runs along x, j along y, and the index is i *
// kBlocksPerSide + j. Nothing is checked here, so callers pass only blocks inside the grid.
float HeightAt(const GeodataState& state, int i, int j) {
  return state.BlockGrid[i * kBlocksPerSide + j].Height;
}

// The slope along one axis by central differences, one-sided at the region's edge.
float Slope(float before, float after, int steps) {
  // Both heights are then the same block's, and 0 / 0 would carry a NaN into the colour.
  if (steps == 0) return 0.0f;  // a lone block
  return (after - before) / static_cast<float>(steps * kBlockSize);
}

}  // namespace

void PutPixel(Rgba8Picture& map, int x, int y, const std::array<std::uint8_t, 4>& rgba) {
  // The drawing functions rely on this clipping: a label or square may reach past the picture's
  // edge.
  if (x < 0 || y < 0 || x >= map.width || y >= map.height) return;
  std::copy(rgba.begin(), rgba.end(), map.bytes.begin() + (std::size_t(y) * map.width + x) * 4);
}

std::optional<MapZoom> ParseMapZoom(std::string_view text) {
  if (text == "1/4") return MapZoom{1, 4};
  if (text == "1/2") return MapZoom{1, 2};
  if (text == "1") return MapZoom{1, 1};
  if (text == "2") return MapZoom{2, 1};
  if (text == "4") return MapZoom{4, 1};
  return std::nullopt;
}

MapLayout LayOutMap(std::span<const CatalogueEntry> entries, MapZoom zoom) {
  // Inverted on purpose: the first region replaces all four, and if no entry has one, minX stays
  // above maxX, which is the test for an empty map below.
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (const CatalogueEntry& entry : entries) {
    if (!entry.region) continue;
    minX = std::min(minX, entry.region->x);
    minY = std::min(minY, entry.region->y);
    maxX = std::max(maxX, entry.region->x);
    maxY = std::max(maxY, entry.region->y);
  }
  // Multiplied before dividing, as 1 / 4 alone is 0 in integers: 256 blocks at zoom 1/4 give 256 *
  // 1 / 4 = 64 pixels.
  const int side = kBlocksPerSide * zoom.zoomIn / zoom.zoomOut;
  if (minX > maxX) return {{}, 0, 0, side};
  // Both ends count: regions 18 to 20 make 3 columns, even if no file fills 19.
  return {{minX, minY}, maxX - minX + 1, maxY - minY + 1, side};
}

PixelRect SquareRect(const MapLayout& layout, RegionNumbers region) {
  return {(region.x - layout.first.x) * layout.side, (region.y - layout.first.y) * layout.side,
          layout.side, layout.side};
}

Rgba8Picture EmptyMap(const MapLayout& layout) {
  Rgba8Picture map;
  map.width = layout.columns * layout.side;
  map.height = layout.rows * layout.side;
  map.bytes.assign(std::size_t(map.width) * map.height * 4, 0);
  return map;
}

std::array<float, 4> ShadedBlockColour(const GeodataState& state, int storedBlocks, int i, int j) {
  const TMeshVertex vertex =
      MakeBlockVertex(state, state.BlockGrid[i * kBlocksPerSide + j], /*water=*/false);
  // Neighbours the file did not hold are left out, as at the region's edge.
  const auto stored = [&](int x, int y) {
    // The range tests must come before the index: (i, kBlocksPerSide) would otherwise pass for
    // block (i + 1, 0), at the far end of the next column.
    return x >= 0 && y >= 0 && x < kBlocksPerSide && y < kBlocksPerSide &&
           x * kBlocksPerSide + y < storedBlocks;
  };
  // A missing neighbour is replaced by the block itself, which shortens the distance given to
  // Slope: 2 steps inside, 1 at an edge, 0 with neither neighbour.
  const int left = stored(i - 1, j) ? i - 1 : i, right = stored(i + 1, j) ? i + 1 : i;
  const int up = stored(i, j - 1) ? j - 1 : j, down = stored(i, j + 1) ? j + 1 : j;
  const float dx = Slope(HeightAt(state, left, j), HeightAt(state, right, j), right - left);
  const float dy = Slope(HeightAt(state, i, up), HeightAt(state, i, down), down - up);
  // The light stands straight above: N·L is the z part of the unit normal (-dx, -dy, 1).
  const float light = 0.2f + 1.0f / std::sqrt(1.0f + dx * dx + dy * dy);
  // Level ground gets light 1.2, so channels above about 0.83 clip to 1; a slope of 1 along one
  // axis gives 0.2 + 0.71 = 0.91.
  return {std::min(vertex.r * light, 1.0f), std::min(vertex.g * light, 1.0f),
          std::min(vertex.b * light, 1.0f), 1.0f};
}

void DrawRegion(Rgba8Picture& map, PixelRect square, MapZoom zoom, const GeodataState& state,
                int storedBlocks) {
  const int in = zoom.zoomIn, out = zoom.zoomOut;
  // Rounds to the nearest step and expects 0..1: 1.0 becomes 255.5 and is cut to 255.
  const auto byte = [](float value) { return static_cast<std::uint8_t>(value * 255.0f + 0.5f); };
  for (int cy = 0; cy < kBlocksPerSide / out; ++cy) {
    for (int cx = 0; cx < kBlocksPerSide / out; ++cx) {
      // The out × out blocks of this cell, averaged over those the file holds; the alpha tells
      // how much of the cell they cover.
      float sum[3] = {0, 0, 0};
      int count = 0;
      for (int i = cx * out; i < (cx + 1) * out; ++i) {
        for (int j = cy * out; j < (cy + 1) * out; ++j) {
          // A short file lacks the right-hand columns: 1000 stored blocks fill columns 0 to 2 (768
          // blocks) and column 3 down to j = 231.
          if (i * kBlocksPerSide + j >= storedBlocks) continue;
          const std::array<float, 4> c = ShadedBlockColour(state, storedBlocks, i, j);
          for (int k = 0; k < 3; ++k)
            sum[k] += c[k];
          ++count;
        }
      }
      // Leaves the pixels as they were, and keeps the averages from dividing by zero.
      if (count == 0) continue;
      // The colour is divided by the blocks present, so a partly held cell is not darkened; only
      // its alpha drops. With 8 of 16 blocks the alpha is 0.5, stored as 128.
      const std::array<std::uint8_t, 4> rgba{
          byte(sum[0] / float(count)), byte(sum[1] / float(count)), byte(sum[2] / float(count)),
          byte(float(count) / float(out * out))};
      for (int dy = 0; dy < in; ++dy) {
        for (int dx = 0; dx < in; ++dx)
          PutPixel(map, square.x + cx * in + dx, square.y + cy * in + dy, rgba);
      }
    }
  }
}

void DrawHatch(Rgba8Picture& map, PixelRect square) {
  // The stripes scale with the square: a side of 256 gives 4 red pixels in every 16, a side of 64
  // gives 1 in 4. The pixels between them are left untouched.
  const int spacing = std::max(square.w / 16, 4);
  for (int y = 0; y < square.h; ++y) {
    for (int x = 0; x < square.w; ++x) {
      if ((x + y) % spacing < std::max(spacing / 4, 1))
        PutPixel(map, square.x + x, square.y + y, kRed);
    }
  }
}

void DrawBorder(Rgba8Picture& map, PixelRect square, bool red) {
  const auto& colour = red ? kRed : kGreyBorder;
  for (int k = 0; k < square.w; ++k) {
    PutPixel(map, square.x + k, square.y, colour);
    PutPixel(map, square.x + k, square.y + square.h - 1, colour);
  }
  for (int k = 0; k < square.h; ++k) {
    PutPixel(map, square.x, square.y + k, colour);
    PutPixel(map, square.x + square.w - 1, square.y + k, colour);
  }
}

void DrawLabel(Rgba8Picture& map, int x, int y, std::string_view text) {
  // Each character takes its glyph and one blank column, plus one column at the left: "20_18"
  // needs 5 * 6 + 1 = 31 pixels.
  const int boxWidth = int(text.size()) * (kGlyphWidth + 1) + 1;
  for (int by = 0; by < kGlyphHeight + 2; ++by) {
    for (int bx = 0; bx < boxWidth; ++bx)
      PutPixel(map, x + bx, y + by, kLabelBox);
  }
  for (std::size_t n = 0; n < text.size(); ++n) {
    const Glyph* const glyph = GlyphOf(text[n]);
    // The position comes from n, so a character without a glyph still leaves a gap of its full
    // width.
    if (!glyph) continue;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int col = 0; col < kGlyphWidth; ++col) {
        if ((*glyph)[std::size_t(row)] & (0x10 >> col))
          PutPixel(map, x + 1 + int(n) * (kGlyphWidth + 1) + col, y + 1 + row, kWhite);
      }
    }
  }
}

std::string MapJsonLine(const CatalogueEntry& entry, const std::optional<PixelRect>& rect) {
  // The nulls hold the places of the optional keys: ordered_json writes keys in the order they
  // were added, and assigning a value later does not move them.
  nlohmann::ordered_json line = {
      {"file", entry.path},
      {"region", nullptr},
      {"status", StatusName(entry.status)},
      {"messages", entry.messages},
      {"first_message", entry.firstMessage},
      {"blocks", entry.storedBlocks},
      {"trailing_bytes", entry.trailingBytes},
      {"drawn_instead", nullptr},
      {"rect", nullptr},
  };
  if (entry.region) line["region"] = {entry.region->x, entry.region->y};
  if (entry.drawnInstead) line["drawn_instead"] = *entry.drawnInstead;
  if (rect) line["rect"] = {rect->x, rect->y, rect->w, rect->h};
  // A path need not be valid UTF-8, and by default dump throws on such bytes; here they are
  // replaced. The indent of -1 keeps the result on one line.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
