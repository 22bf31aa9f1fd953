#include "world/coarse_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "geodata/mesh_builder.h"

namespace {

int VertexIndex(int a, int b) {
  return a * kCoarseVerticesPerSide + b;
}

int BlockIndex(int a, int b) {
  return CoarseBlock(a) * kBlocksPerSide + CoarseBlock(b);
}

glm::vec3 Position(const TMeshVertex& v) {
  return {v.x, v.y, v.z};
}

std::vector<TMeshVertex> CoarseVertices(const GeodataState& state, bool water) {
  std::vector<TMeshVertex> vertices(kCoarseVertices);
  for (int a = 0; a < kCoarseVerticesPerSide; ++a) {
    for (int b = 0; b < kCoarseVerticesPerSide; ++b) {
      const TBlockRecord& record = state.BlockGrid[BlockIndex(a, b)];
      TMeshVertex v = MakeBlockVertex(state, record, water);
      v.z = water ? record.WaterLevel : record.Height;  // one z for every region
      // The last row and column stand on the square's far edge.
      if (a == kCoarseQuadsPerSide) v.x += kBlockSize;
      if (b == kCoarseQuadsPerSide) v.y -= kBlockSize;
      vertices[VertexIndex(a, b)] = v;
    }
  }
  return vertices;
}

// Each vertex gets the normalised sum of the unit facet normals of the held quads around it;
// a vertex of no held quad, or of quads whose normals cancel, points up.
void SetVertexNormals(std::vector<TMeshVertex>& vertices, int heldQuads) {
  std::vector<glm::vec3> sums(vertices.size(), glm::vec3(0));
  for (int quad = 0; quad < heldQuads; ++quad) {
    const int a = quad / kCoarseQuadsPerSide, b = quad % kCoarseQuadsPerSide;
    const std::array<int, 4> corners{VertexIndex(a, b), VertexIndex(a + 1, b),
                                     VertexIndex(a + 1, b + 1), VertexIndex(a, b + 1)};
    // Seen from +z the quads run clockwise (y is flipped), as the region view's do.
    const glm::vec3 p0 = Position(vertices[corners[0]]), p1 = Position(vertices[corners[1]]),
                    p2 = Position(vertices[corners[2]]);
    const glm::vec3 n = glm::cross(p1 - p2, p0 - p2);
    const float length = glm::length(n);
    if (length == 0) continue;
    for (const int k : corners)
      sums[k] += n / length;
  }
  for (std::size_t k = 0; k < vertices.size(); ++k) {
    const float length = glm::length(sums[k]);
    const glm::vec3 n = length > 0 ? sums[k] / length : glm::vec3(0, 0, 1);
    vertices[k].nx = n.x;
    vertices[k].ny = n.y;
    vertices[k].nz = n.z;
  }
}

int HeldQuads(int storedBlocks) {
  // Blocks are stored with the x index outer, as quads follow one another: the held quads are
  // those before the first whose far corner's block was not stored.
  int quad = 0;
  while (quad < kCoarseQuads && BlockIndex(quad / kCoarseQuadsPerSide + 1,
                                           quad % kCoarseQuadsPerSide + 1) < storedBlocks) {
    ++quad;
  }
  return quad;
}

std::vector<float> Heights(const std::vector<TMeshVertex>& vertices) {
  std::vector<float> heights;
  heights.reserve(vertices.size());
  for (const TMeshVertex& v : vertices)
    heights.push_back(v.z);
  return heights;
}

}  // namespace

int CoarseBlock(int a) {
  return a == kCoarseQuadsPerSide ? kBlocksPerSide - 1 : a * kCoarseStep;
}

CornerLattice CoarseLattice() {
  CornerLattice lattice;
  lattice.cornersPerSide = kCoarseVerticesPerSide;
  lattice.spacing = kCoarseStep * kBlockSize;
  return lattice;
}

CoarseRegion BuildCoarseRegion(const GeodataState& state, int storedBlocks) {
  const int held = HeldQuads(storedBlocks);
  std::vector<TMeshVertex> ground = CoarseVertices(state, false);
  std::vector<TMeshVertex> water = CoarseVertices(state, true);
  SetVertexNormals(ground, held);
  SetVertexNormals(water, held);
  float lowest = std::numeric_limits<float>::infinity(), highest = -lowest;
  for (int quad = 0; quad < held; ++quad) {
    const int a = quad / kCoarseQuadsPerSide, b = quad % kCoarseQuadsPerSide;
    for (const int k : {VertexIndex(a, b), VertexIndex(a + 1, b), VertexIndex(a + 1, b + 1),
                        VertexIndex(a, b + 1)}) {
      lowest = std::min({lowest, ground[k].z, water[k].z});
      highest = std::max({highest, ground[k].z, water[k].z});
    }
  }
  if (held == 0) lowest = highest = 0;
  float lowestBlock = lowest, highestBlock = highest;
  std::array<float, kChunksPerRegion> chunkHighest;
  chunkHighest.fill(-std::numeric_limits<float>::infinity());
  for (int block = 0; block < storedBlocks; ++block) {
    const TBlockRecord& record = state.BlockGrid[static_cast<std::size_t>(block)];
    lowestBlock = std::min({lowestBlock, record.Height, record.WaterLevel});
    highestBlock = std::max({highestBlock, record.Height, record.WaterLevel});
    const int i = block / kBlocksPerSide, j = block % kBlocksPerSide;
    float& chunk = chunkHighest[static_cast<std::size_t>(i / kChunkBlocks * kChunksPerSide +
                                                         j / kChunkBlocks)];
    chunk = std::max({chunk, record.Height, record.WaterLevel});
  }
  std::vector<float> heights = Heights(ground);
  return {std::move(ground), std::move(water), held,         lowest,          highest,
          lowestBlock,       highestBlock,     chunkHighest, state.MinHeight, std::move(heights)};
}

GroundSurface CoarseSurface(const CoarseRegion& region) {
  const CornerLattice lattice = CoarseLattice();
  std::vector<glm::vec3> corners(kCoarseVertices);
  for (int a = 0; a < kCoarseVerticesPerSide; ++a) {
    for (int b = 0; b < kCoarseVerticesPerSide; ++b) {
      const int k = VertexIndex(a, b);
      corners[k] = {static_cast<float>(lattice.firstX + a * lattice.spacing),
                    static_cast<float>(lattice.firstY - b * lattice.spacing),
                    region.groundHeights[k]};
    }
  }
  return GroundSurface(corners, lattice, region.heldQuads);
}

const std::vector<std::uint16_t>& CoarseIndices() {
  static const std::vector<std::uint16_t> indices = [] {
    std::vector<std::uint16_t> list;
    list.reserve(6 * kCoarseQuads);
    for (int a = 0; a < kCoarseQuadsPerSide; ++a) {
      for (int b = 0; b < kCoarseQuadsPerSide; ++b) {
        const auto at = [](int x, int y) { return static_cast<std::uint16_t>(VertexIndex(x, y)); };
        list.insert(list.end(), {at(a, b), at(a + 1, b), at(a + 1, b + 1), at(a, b),
                                 at(a + 1, b + 1), at(a, b + 1)});
      }
    }
    return list;
  }();
  return indices;
}
