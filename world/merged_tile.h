#pragma once
// Far from the camera, neighbouring squares are drawn merged: a tile of m x m squares (m = 2, 4,
// 8, ...) as one lattice of 65 x 65 vertices, every m-th vertex of its squares' coarse lattices,
// its ground, water and skirts in one mesh, drawn in one call. Made from the regions' summaries.
//
// Its colours are lit beforehand, each vertex as the world view lights its own square (a light
// above the square's centre), so that a tile needs no light of its own and looks as its squares
// would at the same stride. Heights are lit as drawn, x k (the exaggeration).
// Window-free, so it is tested directly.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geodata/mesh_vertex.h"
#include "world/chunk_mesh.h"
#include "world/coarse_mesh.h"

inline constexpr int kTileVerticesPerSide = kCoarseVerticesPerSide;
// Lattice steps per drawn quad side at each of a tile's levels, finest first.
inline constexpr int kTileStrides[] = {1, 2, 4, 8, 16};
inline constexpr int kTileLevels = static_cast<int>(std::size(kTileStrides));

struct TileSquares {
  int squaresPerSide = 2;  // m, a power of two
  // m x m: square (column, row) at column * m + row, columns along x, row 0 at the tile's
  // largest y (as lattice lines b run); none where the world has no square with ground.
  std::vector<const CoarseRegion*> squares;
  // Skirts hang along each side down to its floor, or not at all (the world's edge).
  BorderFloors floors;
  int exaggeration = 1;
  // The light: kLightHeight above each square's centre, over its lowest stored height; the lit
  // colour is colour x (ambient + max(N.L, 0)), clamped.
  float lightHeight = 0;
  float ambient = 0;
};

struct MergedTile {
  // The ground lattice, vertex (a, b) at a * 65 + b, then the water lattice, then the skirts'
  // bottoms along the sides a = 0, a = 64, b = 0, b = 64 (each by increasing b or a). Positions
  // are in the tile's own frame, centred on it, at true heights; normals as the squares' own,
  // colours lit.
  std::vector<TMeshVertex> vertices;
  // Each level's triangles one after another: ground and skirts, then water where it shows.
  std::vector<std::uint16_t> indices;
  struct Level {
    std::size_t first = 0;
    int triangles = 0;
    int waterTriangles = 0;  // the last of them
  };
  std::vector<Level> levels;  // by kTileStrides
};

// The side of a tile of m squares in units.
double TileSide(int squaresPerSide);

MergedTile BuildMergedTile(const TileSquares& tile);
