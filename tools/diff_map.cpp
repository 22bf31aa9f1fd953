/*
 * Draws the differences between two files or two folders of geodata as one PNG map with a legend
 * below it. The squares are first all compared in parallel, because the largest height change
 * among them sets the colour scale that the map and the legend share. They are then drawn row by
 * row through DrawInBands, where each changed square is compared a second time to learn which
 * blocks changed. Each thread works in its own DrawWorkspace, while the pairs and the first pass's
 * results are only read during drawing. The exit status reports the comparison's outcome, unless
 * the arguments, the inputs or the write fail.
 */
#include "tools/diff_map.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tools/banded_map.h"
#include "tools/checked_write.h"
#include "tools/command_line.h"
#include "tools/geodata_diff.h"
#include "tools/output_check.h"

namespace {

constexpr const char* kTool = "geodata-map";
constexpr std::array<std::uint8_t, 4> kLegendBox{24, 24, 24, 255};

// What a drawing thread keeps: the comparison's workspace, whose grid then serves to draw,
// and each block's change and rise in the square drawn.
struct DrawWorkspace {
  DiffWorkspace diff;
  // Cleared before each changed square, since the workspace passes from one square to the next.
  std::vector<std::uint8_t> changes = std::vector<std::uint8_t>(kBlockCount);
  // Not cleared between squares: an entry holds this square's rise only where changes has
  // kHeightChanged, so test that bit before reading it.
  std::vector<int> rises = std::vector<int>(kBlockCount);
};

// Which change a pixel covering several blocks shows: missing before kind or bytes, before
// height, before water; of heights, the largest change.
int Rank(std::uint8_t change, int rise) {
  // The two high ranks stay above any height change as long as its size is under 2^19 - 1. The 1
  // added to a height change lifts it over water: a rise or drop of 1 ranks 2, water alone 1, an
  // unchanged block 0.
  if (change & (kMissingOld | kMissingNew)) return 1 << 20;
  if (change & (kKindChanged | kBytesChanged)) return 1 << 19;
  if (change & kHeightChanged) return 1 + std::abs(rise);
  return change & kWaterChanged ? 1 : 0;
}

// The bits are tested in the same order as in Rank, so a pixel gets the colour of the change that
// won it. Call it only for a changed block, because whatever matches no test comes out as water.
std::array<std::uint8_t, 4> ChangeColour(std::uint8_t change, int rise, int bound) {
  if (change & (kMissingOld | kMissingNew)) return kMissingColour;
  if (change & (kKindChanged | kBytesChanged)) return kKindOrBytesColour;
  if (change & kHeightChanged) return HeightChangeColour(rise, bound);
  return kWaterChangeColour;
}

// The square's pixels in grey, their lightness kept.
void GreyOut(Rgba8Picture& band, PixelRect square) {
  for (int y = square.y; y < square.y + square.h; ++y) {
    for (int x = square.x; x < square.x + square.w; ++x) {
      std::uint8_t* p = &band.bytes[(std::size_t(y) * band.width + x) * 4];
      // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and (200,
      // 100, 50) becomes 124. The sum is taken before any channel is overwritten, and alpha is
      // left alone.
      const int grey = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(grey);
    }
  }
}

// Each pixel of the square that covers a changed block, in the colour of its change.
void DrawChanges(Rgba8Picture& band, PixelRect square, MapZoom zoom, const DrawWorkspace& drawn,
                 int bound) {
  // Each cell covers out × out blocks and is painted as in × in pixels. With out = 2, cell (3, 5)
  // covers blocks i 6 to 7 and j 10 to 11.
  const int in = zoom.zoomIn, out = zoom.zoomOut;
  for (int cy = 0; cy < kBlocksPerSide / out; ++cy) {
    for (int cx = 0; cx < kBlocksPerSide / out; ++cx) {
      int shown = -1, best = 0;
      for (int i = cx * out; i < (cx + 1) * out; ++i) {
        for (int j = cy * out; j < (cy + 1) * out; ++j) {
          // Blocks are numbered column by column: i runs along the map's x and j along its y.
          const int k = i * kBlocksPerSide + j;
          const int rank = Rank(drawn.changes[std::size_t(k)], drawn.rises[std::size_t(k)]);
          // An unchanged block ranks 0 and so never passes; between equal ranks the first block
          // visited stays.
          if (rank > best) {
            best = rank;
            shown = k;
          }
        }
      }
      // Nothing changed under this cell, so the grey ground stays visible.
      if (shown < 0) continue;
      const auto colour =
          ChangeColour(drawn.changes[std::size_t(shown)], drawn.rises[std::size_t(shown)], bound);
      for (int dy = 0; dy < in; ++dy) {
        for (int dx = 0; dx < in; ++dx)
          PutPixel(band, square.x + cx * in + dx, square.y + cy * in + dy, colour);
      }
    }
  }
}

// A frame two pixels wide, `inset` pixels inside the square's edge; dashed 4 on, 4 off.
void DrawFrame(Rgba8Picture& band, PixelRect square, int inset, bool dashed,
               const std::array<std::uint8_t, 4>& colour) {
  for (int t = inset; t < inset + 2; ++t) {
    const int x0 = square.x + t, y0 = square.y + t;
    // The last column and row inside the frame: for a square 256 wide at x = 0, t = 1 draws
    // columns 1 and 254.
    const int x1 = square.x + square.w - 1 - t, y1 = square.y + square.h - 1 - t;
    for (int k = 0; k <= x1 - x0; ++k) {
      if (dashed && (k / 4) % 2 != 0) continue;
      PutPixel(band, x0 + k, y0, colour);
      PutPixel(band, x0 + k, y1, colour);
    }
    for (int k = 0; k <= y1 - y0; ++k) {
      if (dashed && (k / 4) % 2 != 0) continue;
      PutPixel(band, x0, y0 + k, colour);
      PutPixel(band, x1, y0 + k, colour);
    }
  }
}

// Draws one square of the map into band: the new file as geodata-map draws it, in grey, its
// changed blocks in colour, and the frame of a square added, removed or not compared.
void DrawChangedSquare(Rgba8Picture& band, const MapLayout& layout, MapZoom zoom,
                       const SquarePair& pair, const SquareDiff& diff, int bound,
                       DrawWorkspace& workspace) {
  // A band is one row of squares high, so y is 0 whatever the square's row, while x is the map's
  // own.
  const PixelRect square{SquareRect(layout, *pair.region).x, 0, layout.side, layout.side};
  // The first pass kept just a summary for each square, so the blocks are found again here. This
  // has to come before the new file is read, which reuses the grid in workspace.diff.
  if (diff.change == SquareChange::Changed) {
    std::fill(workspace.changes.begin(), workspace.changes.end(), 0);
    DiffSquare(pair, workspace.diff, [&](const BlockDiff& block) {
      workspace.changes[std::size_t(block.index)] = block.change;
      if (block.change & kHeightChanged)
        workspace.rises[std::size_t(block.index)] = block.newBlock->height - block.oldBlock->height;
    });
  }
  // Without a new file no ground is drawn, and the cleared pixels of the band remain under the
  // frame and the label.
  if (pair.newFile) {
    std::unique_ptr<GeodataState>& grid = workspace.diff.grid;
    // A square that was added is not compared above, so it can be a thread's first and find no
    // grid yet. Once made, the grid serves the thread's later squares too.
    if (!grid) grid = std::make_unique<GeodataState>();
    const CatalogueEntry file = CheckGeodataFile(pair.newFile->path, *grid);
    if (Readable(file.status)) {
      DrawRegion(band, square, zoom, *grid, file.storedBlocks);
      // Greying must follow the ground and precede the border, the changes and the frame, or it
      // would take their colours away as well.
      GreyOut(band, square);
    } else {
      DrawHatch(band, square);
    }
    DrawBorder(band, square, file.status != FileStatus::Ok);
  }
  if (diff.change == SquareChange::Changed) DrawChanges(band, square, zoom, workspace, bound);
  if (diff.change == SquareChange::Added) DrawFrame(band, square, 1, false, kAddedColour);
  if (diff.change == SquareChange::Removed) DrawFrame(band, square, 0, true, kRemovedColour);
  if (diff.change == SquareChange::Unreadable) DrawFrame(band, square, 1, false, kUnreadableColour);
  // Drawn last so that neither changed blocks nor a frame cover the label.
  DrawLabel(band, square.x + 2, square.y + 2, RegionLabel(*pair.region));
}

// A 7 × 7 swatch at (x, y): filled, or an outline (dashed every other pixel).
void DrawSwatch(Rgba8Picture& picture, int x, int y, const std::array<std::uint8_t, 4>& colour,
                bool outline = false, bool dashed = false) {
  for (int dy = 0; dy < 7; ++dy) {
    for (int dx = 0; dx < 7; ++dx) {
      const bool edge = dx == 0 || dy == 0 || dx == 6 || dy == 6;
      if (outline && !edge) continue;
      // Keeps the pixels whose dx + dy is even, which includes all four corners, so an outline
      // alternates evenly: 12 of its 24 edge pixels are drawn.
      if (dashed && (dx + dy) % 2 != 0) continue;
      PutPixel(picture, x + dx, y + dy, colour);
    }
  }
}

// Draws text at x on the legend's line at y; returns where the next item may start.
int LegendText(Rgba8Picture& legend, int x, int y, const std::string& text) {
  DrawLabel(legend, x, y, text);
  // Six pixels for each character and a gap of 8: "WATER" moves x on by 38.
  return x + int(text.size()) * 6 + 8;
}

}  // namespace

// Returns the first of 1, 2, 5, 10, 20, 50 and so on that is not below largestChange: 37 gives 50.
// No change at all gives 1, so HeightChangeColour never divides by 0 with this bound.
int HeightScaleBound(int largestChange) {
  for (long long power = 1;; power *= 10) {
    for (const int step : {1, 2, 5}) {
      if (step * power >= largestChange) return static_cast<int>(step * power);
    }
  }
}

// Blends from pale to deep by the size of the change, and anything past bound gets the deepest
// colour. bound must be above 0. A rise of 25 with a bound of 50 is halfway and gives (218, 100,
// 105).
std::array<std::uint8_t, 4> HeightChangeColour(int rise, int bound) {
  const float t = std::min(1.0f, static_cast<float>(std::abs(rise)) / static_cast<float>(bound));
  // From a pale tint for the smallest change to the deepest at the bound.
  const std::array<float, 3> pale =
      rise > 0 ? std::array{255.f, 200.f, 180.f} : std::array{180.f, 210.f, 255.f};
  const std::array<float, 3> deep =
      rise > 0 ? std::array{180.f, 0.f, 30.f} : std::array{20.f, 60.f, 180.f};
  std::array<std::uint8_t, 4> colour{0, 0, 0, 255};
  for (std::size_t c = 0; c < 3; ++c)
    colour[c] = static_cast<std::uint8_t>(pale[c] + (deep[c] - pale[c]) * t + 0.5f);
  return colour;
}

Rgba8Picture ChangesLegend(int bound) {
  constexpr int kBarWidth = 101;  // 50 pixels each way from the middle, which stands for 0
  const std::string low = "-" + std::to_string(bound), high = "+" + std::to_string(bound);
  // Room for both numbers, the bar and the gaps around them. The minimum of 240 set below covers
  // the two fixed rows, whose longer text ends at x = 192.
  const int width = 2 + int(("HEIGHT " + low + high).size()) * 6 + 16 + kBarWidth + 2;
  Rgba8Picture legend{std::max(width, 240), 35, {}};
  legend.bytes.resize(std::size_t(legend.width) * legend.height * 4);
  for (int y = 0; y < legend.height; ++y) {
    for (int x = 0; x < legend.width; ++x)
      PutPixel(legend, x, y, kLegendBox);
  }
  int x = LegendText(legend, 2, 2, "HEIGHT " + low);
  for (int c = 0; c < kBarWidth; ++c) {
    if (c == kBarWidth / 2) continue;
    // Columns 0 and 100 come out as exactly -bound and +bound. Multiplying before dividing keeps
    // the steps between them when bound is under 50: with 20, column 75 shows a rise of 10.
    const auto colour = HeightChangeColour((c - kBarWidth / 2) * bound / (kBarWidth / 2), bound);
    for (int y = 3; y < 10; ++y)
      PutPixel(legend, x + c, y, colour);
  }
  LegendText(legend, x + kBarWidth + 4, 2, high);

  x = 2;
  for (const auto& [colour, text] :
       {std::pair{kKindOrBytesColour, "KIND OR BYTES"}, std::pair{kWaterChangeColour, "WATER"},
        std::pair{kMissingColour, "MISSING"}}) {
    DrawSwatch(legend, x, 14, colour);
    x = LegendText(legend, x + 8, 13, text);
  }
  x = 2;
  DrawSwatch(legend, x, 25, kAddedColour, true);
  x = LegendText(legend, x + 8, 24, "ADDED");
  DrawSwatch(legend, x, 25, kRemovedColour, true, true);
  x = LegendText(legend, x + 8, 24, "REMOVED");
  DrawSwatch(legend, x, 25, kUnreadableColour, true);
  LegendText(legend, x + 8, 24, "UNREADABLE");
  return legend;
}

int DrawChangesMap(const CLI::App& app, const std::vector<std::string>& inputs,
                   const std::string& out, MapZoom zoom) {
  if (inputs.size() != 2)
    return ReportUsageError(app, "--diff takes OLD and NEW, two files or two folders");
  std::string usageError;
  const std::optional<DiffSides> sides = ListSides(kTool, inputs[0], inputs[1], usageError);
  if (!usageError.empty()) return ReportUsageError(app, usageError);
  if (!sides) return kDiffTrouble;
  std::vector<std::string> read = sides->oldPaths;
  read.insert(read.end(), sides->newPaths.begin(), sides->newPaths.end());
  // Checked against the paths of both sides before any comparing starts, so a clash is reported
  // without that work.
  if (const std::string clash = OutputClash("MAP.png", out, {".png"}, read); !clash.empty())
    return ReportUsageError(app, clash);
  std::optional<std::vector<SquarePair>> paired = PairSides(kTool, *sides);
  if (!paired) return kDiffTrouble;
  // Two files neither of which could be placed have no square to draw.
  std::vector<SquarePair>& pairs = *paired;
  // From here on every pair has a region, which the layout of rows and DrawChangedSquare rely on
  // without checking.
  std::erase_if(pairs, [](const SquarePair& pair) { return !pair.region; });

  std::vector<SquareDiff> diffs(pairs.size());
  {
    // The inner block ends this Progress before the one for drawing is made.
    Progress progress("compare", pairs.size());
    ForEachOnEveryCore<DiffWorkspace>(pairs.size(), progress,
                                      [&](std::size_t i, DiffWorkspace& workspace) {
                                        // diffs already has its full size and each task writes
                                        // just its own element, so no lock is needed.
                                        diffs[i] = DiffSquare(pairs[i], workspace);
                                      });
  }
  DiffTotal total;
  int largestChange = 0;
  for (const SquareDiff& diff : diffs) {
    total.Add(diff);
    largestChange = std::max({largestChange, diff.rise, diff.drop});
  }
  // One bound for the whole map makes a colour mean the same change in each square and in the
  // legend, so every comparison must be finished first.
  const int bound = HeightScaleBound(largestChange);

  // The squares laid out as geodata-map lays out the files placed at them.
  std::vector<CatalogueEntry> squares(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i)
    squares[i].region = pairs[i].region;
  const MapLayout layout = LayOutMap(squares, zoom);
  if (layout.rows == 0) {
    std::fprintf(stderr, "%s: no region to draw; %s not written\n", kTool, out.c_str());
    return total.ExitStatus();
  }
  std::vector<std::vector<std::size_t>> squareRows(std::size_t(layout.rows));
  // Rows count from the layout's first y: with first.y at 18, a region at y 19 goes into row 1.
  // Each entry is an index into pairs and diffs.
  for (std::size_t i = 0; i < pairs.size(); ++i)
    squareRows[std::size_t(pairs[i].region->y - layout.first.y)].push_back(i);
  std::vector<std::size_t> squaresInRow;
  for (const auto& row : squareRows)
    squaresInRow.push_back(row.size());
  Progress progress("draw", pairs.size());
  const std::optional<std::string> png = DrawInBands<DrawWorkspace>(
      layout, squaresInRow, progress,
      [&](Rgba8Picture& band, std::size_t row, std::size_t n, DrawWorkspace& workspace) {
        // DrawInBands knows a square by its row and its place in that row; this leads back to its
        // pair.
        const std::size_t i = squareRows[row][n];
        DrawChangedSquare(band, layout, zoom, pairs[i], diffs[i], bound, workspace);
      },
      ChangesLegend(bound));
  // A missing picture means memory ran out, so it is reported as ENOMEM in the same way as a
  // failed write.
  if (const int error = png ? ReplaceFile(out.c_str(), *png) : ENOMEM; error != 0) {
    ReportCannotWrite(kTool, out, error);
    return kDiffCannotWrite;
  }
  // A map written without trouble still returns the comparison's own status.
  return total.ExitStatus();
}
