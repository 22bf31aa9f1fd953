#pragma once
// A region's heights (or water levels) as a 256 × 256 16-bit greyscale picture, one pixel a
// block, in the world map's orientation: row 0 is yIndex 0, column 0 is xIndex 0.

#include "geodata/geodata_state.h"
#include "tools/png_writer.h"

// Pixel value = height + 32768, so the heights of every region share one scale. Blocks past the
// first storedBlocks, which the file did not hold, are 0.
Grey16Picture HeightmapPicture(const GeodataState& state, int storedBlocks, bool water);
