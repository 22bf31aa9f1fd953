#pragma once
// A region cut into 4 x 4 chunks of 64 x 64 blocks, each built at levels of detail for the world
// view: level 0 every block, level 1 every 2nd, level 2 every 4th (the coarse meshes' vertices).
//
// A chunk's vertices stand on the region's lattice of 257 x 257 lines: line p (0..256) takes
// block min(p, 255), and line 256 stands on the square's far edge (block 255's corner + 128),
// as in world/coarse_mesh.h. At level 0 the quads up to block 255 are exactly the region view's
// (AddBlockQuad, facet normals clockwise); the last row and column of quads reach the far edge
// with block 255's values, so that chunks and neighbouring regions meet without a gap in x and
// y. Positions are in the region's own frame with z = height or water level itself.
//
// Meshes are independent quads, each with its facet normal, as the region view draws them, so
// that level 0 looks the same. Every chunk edge carries a skirt: vertical quads hanging from the
// edge's vertices (with their colour and normal) down to a floor no neighbour's edge goes below.
// Inside a region the floor is the lowest full-resolution z along that edge: every level's edge
// runs through some of those same points and between them, so it never dips below it. Along the
// region's border the neighbour is another file, so the caller gives the floor, side by side.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "geodata/geodata_state.h"
#include "geodata/mesh_vertex.h"

inline constexpr int kChunkBlocks = 64;
inline constexpr int kChunksPerSide = kBlocksPerSide / kChunkBlocks;  // 4
inline constexpr int kChunksPerRegion = kChunksPerSide * kChunksPerSide;
inline constexpr int kChunkLevels = 3;
inline constexpr int kCoarsestChunkLevel = kChunkLevels - 1;

// Lattice lines per quad side at a level: 1, 2, 4.
constexpr int ChunkStep(int level) {
  return 1 << level;
}

// Chunk c covers lattice lines 64 * (c / 4) .. + 64 along x and 64 * (c % 4) .. + 64 along y
// (x outer, as blocks are stored).
struct ChunkPlace {
  int firstX = 0;
  int firstY = 0;
};
ChunkPlace PlaceOfChunk(int chunk);

// Each level's geometric error: the largest vertical distance, ground or water, between the
// level's surface and the full-resolution z at the lattice points it stands for. Level 0's is 0.
using ChunkErrors = std::array<float, kChunkLevels>;

struct ChunkMesh {
  int chunk = 0;
  int level = 0;
  // Four vertices a quad: surfaceQuads quads of surface, then the skirts' quads. Ground and
  // water have the same quads, water at the water level.
  std::vector<TMeshVertex> ground;
  std::vector<TMeshVertex> water;
  int surfaceQuads = 0;
  ChunkErrors errors{};
  // The box around the chunk's lattice from its lowest to its highest stored block, ground and
  // water, in the region's frame: the same at every level.
  glm::vec3 low{0.0f};
  glm::vec3 high{0.0f};

  std::size_t Bytes() const;
};

// What the skirts along each side of the region hang down to: a floor at or below the
// neighbouring region's edge there, or none where no region borders that side (no gap to hide,
// and a skirt would stand as a wall at the world's edge).
struct BorderFloors {
  std::optional<float> firstX;  // the side on lattice line 0 across x
  std::optional<float> lastX;   // on line 256
  std::optional<float> firstY;
  std::optional<float> lastY;

  static BorderFloors All(float floor) { return {floor, floor, floor, floor}; }
  friend bool operator==(const BorderFloors&, const BorderFloors&) = default;
};

// The chunk's errors at every level. Only quads whose four blocks were stored (blocks
// 0 .. storedBlocks-1) are drawn, and only they count.
ChunkErrors ComputeChunkErrors(const GeodataState& state, int storedBlocks, int chunk);

// The chunk at a level. Skirts along the region's border hang down to that side's floor, or lower
// where the chunk's own edge does.
ChunkMesh BuildChunkMesh(const GeodataState& state, int storedBlocks, int chunk, int level,
                         const BorderFloors& borderFloors);
