#pragma once
// The world map: every region seen from straight above, one square per region, world x to the
// right and world y down, coloured and lit as the viewer draws the ground. Window-free.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "geodata/geodata_state.h"
#include "tools/png_writer.h"
#include "world/catalogue.h"

// Pixels per block: zoomIn / zoomOut, one of 1/4, 1/2, 1, 2, 4.
struct MapZoom {
  int zoomIn = 1;
  int zoomOut = 1;
};
// "1/4", "1/2", "1", "2" or "4"; none for anything else.
std::optional<MapZoom> ParseMapZoom(std::string_view text);

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where the squares lie: the smallest box holding every placed region.
struct MapLayout {
  RegionNumbers first;  // the square at the top left
  int columns = 0;
  int rows = 0;
  int side = 0;  // pixels per square side
};
MapLayout LayOutMap(std::span<const CatalogueEntry> entries, MapZoom zoom);
PixelRect SquareRect(const MapLayout& layout, RegionNumbers region);

// Sets pixel (x, y) of map to rgba; nothing outside the picture.
void PutPixel(Rgba8Picture& map, int x, int y, const std::array<std::uint8_t, 4>& rgba);

// A transparent picture of the layout's size.
Rgba8Picture EmptyMap(const MapLayout& layout);

// Block (i, j)'s ground colour lit as the viewer lights it from straight above:
// colour × (0.2 + N·L), clamped, with N from the heights of the neighbours among the blocks
// 0 .. storedBlocks-1 (central differences, one-sided at an edge). RGBA, 0..1.
std::array<float, 4> ShadedBlockColour(const GeodataState& state, int storedBlocks, int i, int j);

// Draws the region whose blocks 0 .. storedBlocks-1 are in state into its square; pixel (x, y)
// of the square shows block (xIndex x, yIndex y) at zoom 1. Blocks the file did not hold stay
// transparent.
void DrawRegion(Rgba8Picture& map, PixelRect square, MapZoom zoom, const GeodataState& state,
                int storedBlocks);

// The square of a file whose header cannot be trusted: red hatching.
void DrawHatch(Rgba8Picture& map, PixelRect square);
// A one-pixel frame along the inside of the square: grey, or red for a region read with messages.
void DrawBorder(Rgba8Picture& map, PixelRect square, bool red);
// Draws text (digits, '_', capital letters, '+', '-' and spaces) in a small bitmap font on a dark
// box at (x, y), 6 pixels a character and 9 high.
void DrawLabel(Rgba8Picture& map, int x, int y, std::string_view text);

// One --json line: file, region, status, messages, first_message, rect.
std::string MapJsonLine(const CatalogueEntry& entry, const std::optional<PixelRect>& rect);
