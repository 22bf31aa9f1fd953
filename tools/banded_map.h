#pragma once
// A map drawn and encoded one row of squares at a time: while the threads draw a row into one
// band, the encoder compresses the row above from the other, so only two bands of the picture
// are ever in memory, however large the world.

#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "tools/every_core.h"
#include "tools/png_writer.h"
#include "tools/world_map.h"

// The PNG of layout's squares, then `footer` below them, at the left (if it has rows); the
// picture is as wide as the wider of the two. squaresInRow[r] is how many squares row r of the
// layout draws; draw(band, r, i, workspace) draws the i-th of them into band, a picture of one
// row of squares whose x is the map's. None when memory ran out.
template <typename Workspace>
std::optional<std::string> DrawInBands(
    const MapLayout& layout, const std::vector<std::size_t>& squaresInRow, Progress& progress,
    const std::function<void(Rgba8Picture&, std::size_t, std::size_t, Workspace&)>& draw,
    const Rgba8Picture& footer = {}) {
  const MapLayout bandLayout{layout.first, layout.columns, 1, layout.side};
  Rgba8Picture blank = EmptyMap(bandLayout);
  const int width = std::max(blank.width, footer.width);
  blank.width = width;
  blank.bytes.assign(std::size_t(width) * blank.height * 4, 0);
  std::array<Rgba8Picture, 2> bands{blank, blank};
  RgbaPngEncoder encoder(width, layout.rows * layout.side + footer.height);
  std::future<void> encoding;
  for (std::size_t row = 0; row < squaresInRow.size(); ++row) {
    // The encoder still reads the other band, never this one.
    Rgba8Picture& band = bands[row % 2];
    std::fill(band.bytes.begin(), band.bytes.end(), 0);
    ForEachOnEveryCore<Workspace>(
        squaresInRow[row], progress,
        [&](std::size_t i, Workspace& workspace) { draw(band, row, i, workspace); });
    if (encoding.valid()) encoding.get();
    encoding = std::async(std::launch::async, [&encoder, &band] { encoder.AddRows(band.bytes); });
  }
  if (encoding.valid()) encoding.get();
  if (footer.height > 0) {
    std::vector<std::uint8_t> rows(std::size_t(width) * footer.height * 4, 0);
    for (int y = 0; y < footer.height; ++y) {
      std::copy_n(footer.bytes.begin() + std::size_t(y) * footer.width * 4, footer.width * 4,
                  rows.begin() + std::size_t(y) * width * 4);
    }
    encoder.AddRows(rows);
  }
  return encoder.Finish();
}
