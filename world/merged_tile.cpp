/*
 * Samples the coarse lattices of m x m squares into one vertex array, then writes triangle lists
 * over it, one per stride. BuildMergedTile resolves which square and vertex each lattice point
 * comes from, lights the points that have a source and flags them as held, copies the edges into
 * skirt bottoms, and last emits the indices. That order matters: the bottoms copy finished edge
 * vertices, and the index pass relies on the held flags and on the fixed layout of ground, water,
 * bottoms.
 */
#include "world/merged_tile.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

#include <glm/geometric.hpp>

#include "geodata/mesh_builder.h"

namespace {

constexpr int kN = kTileVerticesPerSide;
constexpr int kLatticeVertices = kN * kN;
constexpr double kSquareSide = kCoarseQuadsPerSide * kCoarseStep * kBlockSize;

// Where along one axis a tile lattice line takes its square and that square's lattice line:
// inside a square the one it falls in; on a line two squares share, the earlier square's last
// line first, then the later square's first.
struct LineSources {
  std::array<std::pair<int, int>, 2> at{};
  int count = 0;
};

std::array<LineSources, kN> SourcesOfLines(int m) {
  std::array<LineSources, kN> lines;
  for (int line = 0; line < kN; ++line) {
    const int steps = line * m, square = steps / kCoarseQuadsPerSide;
    const int inside = steps % kCoarseQuadsPerSide;
    LineSources& sources = lines[static_cast<std::size_t>(line)];
    if (inside != 0 || steps == 0) {
      sources.at[0] = {square, inside};
      sources.count = 1;
    } else {
      sources.at[0] = {square - 1, kCoarseQuadsPerSide};
      sources.count = 1;
      if (square < m) sources.at[sources.count++] = {square, 0};
    }
  }
  return lines;
}

struct Source {
  const CoarseRegion* region = nullptr;
  int column = 0, row = 0;  // the square in the tile
  int a = 0, b = 0;         // the vertex in its lattice
};

// Tries up to four candidates, as four squares meet at an inner corner, and takes the first that
// exists and holds the vertex. A shared line thus keeps its vertices when the square on one side
// is missing.
std::optional<Source> SourceOf(const TileSquares& tile, const LineSources& across,
                               const LineSources& along) {
  const int m = tile.squaresPerSide;
  for (int x = 0; x < across.count; ++x) {
    const auto [column, i] = across.at[static_cast<std::size_t>(x)];
    for (int y = 0; y < along.count; ++y) {
      const auto [row, j] = along.at[static_cast<std::size_t>(y)];
      const CoarseRegion* region = tile.squares[static_cast<std::size_t>(column * m + row)];
      if (region && region->Held(i, j)) return Source{region, column, row, i, j};
    }
  }
  return std::nullopt;
}

// The vertex lit as the world view lights its square: heights and the light drawn x k, the
// normal transformed with them and made unit again.
TMeshVertex LitVertex(const TileSquares& tile, const Source& from, const glm::vec3& position,
                      bool water) {
  const CoarseVertex& summary = from.region->At(from.a, from.b);
  const glm::vec3 n = CoarseNormal(*from.region, from.a, from.b, water);
  const auto k = static_cast<float>(tile.exaggeration);
  const double half = TileSide(tile.squaresPerSide) / 2;
  // Rows count down from the largest y, so y falls as the row grows: with m = 2, square (0, 0) has
  // its centre at x = -0.5 and y = +0.5 square sides.
  const glm::vec3 light(static_cast<float>(-half + (from.column + 0.5) * kSquareSide),
                        static_cast<float>(half - (from.row + 0.5) * kSquareSide),
                        k * (tile.lightHeight + from.region->minHeight));
  const glm::vec3 toLight =
      glm::normalize(light - glm::vec3(position.x, position.y, k * position.z));
  // Stretching heights by k scales a normal's z by 1 / k. The stretch serves the lighting alone:
  // the returned vertex keeps its true height and the unstretched normal.
  const float lit = tile.ambient +
                    std::max(glm::dot(glm::normalize(glm::vec3(n.x, n.y, n.z / k)), toLight), 0.0f);
  const TColour& colour = kBlockColours[water ? 0 : summary.colour];
  return CoarseMeshVertex(position, n,
                          {std::min(colour.r * lit, 1.0f), std::min(colour.g * lit, 1.0f),
                           std::min(colour.b * lit, 1.0f), 1});
}

// The lattice vertices a side passes, in order: a = 0, a = 64, b = 0, b = 64.
int SideVertex(int side, int k) {
  switch (side) {
    case 0:
      return k;
    case 1:
      return (kN - 1) * kN + k;
    case 2:
      return k * kN;
    default:
      return k * kN + kN - 1;
  }
}

std::optional<float> FloorOf(const BorderFloors& floors, int side) {
  // In SideVertex's order of sides; the two must change together, or a skirt would hang to another
  // side's floor.
  const std::array sides{floors.firstX, floors.lastX, floors.firstY, floors.lastY};
  return sides[static_cast<std::size_t>(side)];
}

}  // namespace

double TileSide(int squaresPerSide) {
  return squaresPerSide * kSquareSide;
}

MergedTile BuildMergedTile(const TileSquares& tile) {
  MergedTile merged;
  const double half = TileSide(tile.squaresPerSide) / 2;
  const double spacing = TileSide(tile.squaresPerSide) / (kN - 1);
  std::vector<bool> held(kLatticeVertices, false);
  // With 65 vertices a side this is 2 * 4225 + 4 * 65 = 8710, well within reach of 16-bit indices.
  merged.vertices.resize(2 * kLatticeVertices + 4 * kN);
  const std::array<LineSources, kN> lines = SourcesOfLines(tile.squaresPerSide);
  for (int a = 0; a < kN; ++a) {
    for (int b = 0; b < kN; ++b) {
      const std::optional<Source> from =
          SourceOf(tile, lines[static_cast<std::size_t>(a)], lines[static_cast<std::size_t>(b)]);
      if (!from) continue;
      const int k = a * kN + b;
      // One flag serves the ground, water and skirt vertices of this lattice point; without it
      // they stay default-made and no triangle uses them.
      held[static_cast<std::size_t>(k)] = true;
      const CoarseVertex& summary = from->region->At(from->a, from->b);
      const auto x = static_cast<float>(-half + a * spacing),
                 y = static_cast<float>(half - b * spacing);
      merged.vertices[static_cast<std::size_t>(k)] =
          LitVertex(tile, *from, {x, y, static_cast<float>(summary.height)}, false);
      merged.vertices[static_cast<std::size_t>(kLatticeVertices + k)] =
          LitVertex(tile, *from, {x, y, static_cast<float>(summary.waterLevel)}, true);
    }
  }
  const std::size_t bottoms = 2 * kLatticeVertices;
  for (int side = 0; side < 4; ++side) {
    for (int k = 0; k < kN; ++k) {
      TMeshVertex& bottom = merged.vertices[bottoms + static_cast<std::size_t>(side * kN + k)];
      bottom = merged.vertices[static_cast<std::size_t>(SideVertex(side, k))];
      // The minimum keeps a floor that lies above the ground edge from lifting the bottom over it.
      if (const std::optional<float> floor = FloorOf(tile.floors, side))
        bottom.z = std::min(bottom.z, *floor);
    }
  }

  const auto isHeld = [&](int k) { return held[static_cast<std::size_t>(k)]; };
  std::vector<std::uint16_t> ground, water;
  const auto add = [](std::vector<std::uint16_t>& to, std::initializer_list<int> corners) {
    for (const int k : corners)
      to.push_back(static_cast<std::uint16_t>(k));
  };
  for (const int stride : kTileStrides) {
    ground.clear();
    water.clear();
    for (int a = 0; a + stride < kN; a += stride) {
      for (int b = 0; b + stride < kN; b += stride) {
        const int p = a * kN + b, q = (a + stride) * kN + b, r = (a + stride) * kN + b + stride,
                  s = a * kN + b + stride;
        // One corner without a source drops the whole quad. Only the corners are tested, so a
        // coarse stride can span a gap between them.
        if (!isHeld(p) || !isHeld(q) || !isHeld(r) || !isHeld(s)) continue;
        // The water below is split along the same diagonal p-r, which is what lets a test at three
        // corners stand for the whole triangle.
        add(ground, {p, q, r, p, r, s});
        // Water whose three corners lie under the ground lies under it everywhere.
        const auto shows = [&](int u, int v, int w) {
          return std::ranges::any_of(std::array{u, v, w}, [&](int c) {
            return merged.vertices[static_cast<std::size_t>(kLatticeVertices + c)].z >=
                   merged.vertices[static_cast<std::size_t>(c)].z;
          });
        };
        const int wet = kLatticeVertices;
        if (shows(p, q, r)) add(water, {wet + p, wet + q, wet + r});
        if (shows(p, r, s)) add(water, {wet + p, wet + r, wet + s});
      }
    }
    for (int side = 0; side < 4; ++side) {
      if (!FloorOf(tile.floors, side)) continue;
      for (int k = 0; k + stride < kN; k += stride) {
        const int top = SideVertex(side, k), next = SideVertex(side, k + stride);
        if (!isHeld(top) || !isHeld(next)) continue;
        // Bottoms are stored side by side in SideVertex's order, so low + k hangs directly under
        // SideVertex(side, k).
        const auto low = static_cast<int>(bottoms) + side * kN;
        add(ground, {top, next, low + k + stride, top, low + k + stride, low + k});
      }
    }
    // Taken before the level's indices are appended, so that first is where they start. A full
    // level at stride 16 has 4 x 4 ground quads, 32 triangles, and four skirts add 4 * 4 * 2 = 32
    // more.
    merged.levels.push_back({merged.indices.size(),
                             static_cast<int>((ground.size() + water.size()) / 3),
                             static_cast<int>(water.size() / 3)});
    merged.indices.insert(merged.indices.end(), ground.begin(), ground.end());
    merged.indices.insert(merged.indices.end(), water.begin(), water.end());
  }
  return merged;
}
