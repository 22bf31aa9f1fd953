/*
 * Reduces a region's block grid to a lattice of sampled vertices and derives from it what is drawn
 * and cast against. BuildCoarseRegion samples the grid once and records how many quads the stored
 * blocks cover; CoarseVertices, CoarseNormal and CoarseSurface then work from that summary without
 * the grid. Vertices and quads are numbered with the x index outer throughout, CoarseIndices
 * included, so a change of order must be made everywhere together.
 */
#include "world/coarse_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <glm/geometric.hpp>

#include "geodata/mesh_builder.h"

namespace {

int VertexIndex(int a, int b) {
  return a * kCoarseVerticesPerSide + b;
}

// The block under vertex (a, b) in the grid's order: vertex (1, 1) takes block 4 * 256 + 4 = 1028.
int BlockIndex(int a, int b) {
  return CoarseBlock(a) * kBlocksPerSide + CoarseBlock(b);
}

// Where vertex (a, b) stands in the region's frame at height z.
glm::vec3 LatticePoint(int a, int b, float z) {
  const CornerLattice lattice = CoarseLattice();
  return {static_cast<float>(lattice.firstX + a * lattice.spacing),
          static_cast<float>(lattice.firstY - b * lattice.spacing), z};
}

float ZOf(const CoarseVertex& v, bool water) {
  return water ? v.waterLevel : v.height;
}

int HeldQuads(int storedBlocks) {
  // Blocks are stored with the x index outer, as quads follow one another: the held quads are
  // those before the first whose far corner's block was not stored.
  int quad = 0;
  // The far corner has the highest block index of a quad's four, and it rises from quad to quad,
  // so one comparison settles each quad. Quad 0 ends at block 1028 and needs 1029 stored blocks;
  // the last ends at block 65535, so a file one block short holds 4095 quads.
  while (quad < kCoarseQuads && BlockIndex(quad / kCoarseQuadsPerSide + 1,
                                           quad % kCoarseQuadsPerSide + 1) < storedBlocks) {
    ++quad;
  }
  return quad;
}

}  // namespace

int CoarseBlock(int a) {
  // Vertex 64 would take block 4 * 64 = 256, one past the end of the row, so it takes 255.
  return a == kCoarseQuadsPerSide ? kBlocksPerSide - 1 : a * kCoarseStep;
}

CornerLattice CoarseLattice() {
  CornerLattice lattice;
  lattice.cornersPerSide = kCoarseVerticesPerSide;
  lattice.spacing = kCoarseStep * kBlockSize;
  return lattice;
}

// The clamps leave out quads beyond the lattice: an inner vertex has four quads around it, vertex
// (64, 64) just quad 4095.
bool CoarseRegion::Held(int a, int b) const {
  // The quads around it, the last first: held quads are a prefix.
  for (int qa = std::min(a, kCoarseQuadsPerSide - 1); qa >= std::max(a - 1, 0); --qa) {
    for (int qb = std::min(b, kCoarseQuadsPerSide - 1); qb >= std::max(b - 1, 0); --qb) {
      if (qa * kCoarseQuadsPerSide + qb < heldQuads) return true;
    }
  }
  return false;
}

// The quads around the vertex are summed in the order they are drawn, each facet normal as the
// region view's (seen from +z the quads run clockwise, y being flipped).
glm::vec3 CoarseNormal(const CoarseRegion& region, int a, int b, bool water) {
  glm::vec3 sum(0);
  for (int qa = std::max(a - 1, 0); qa <= std::min(a, kCoarseQuadsPerSide - 1); ++qa) {
    for (int qb = std::max(b - 1, 0); qb <= std::min(b, kCoarseQuadsPerSide - 1); ++qb) {
      // A corner of a quad not held may stand on a block the file did not store, so the quad must
      // not tilt the normal.
      if (qa * kCoarseQuadsPerSide + qb >= region.heldQuads) continue;
      const glm::vec3 p0 = LatticePoint(qa, qb, ZOf(region.At(qa, qb), water)),
                      p1 = LatticePoint(qa + 1, qb, ZOf(region.At(qa + 1, qb), water)),
                      p2 = LatticePoint(qa + 1, qb + 1, ZOf(region.At(qa + 1, qb + 1), water));
      // Two edges of the quad's first triangle; the fourth corner has no say. On flat ground they
      // are (0, 512, 0) and (-512, 512, 0), whose cross product (0, 0, 262144) points up. The
      // steps in x and y are fixed, so z keeps that value on slopes too.
      const glm::vec3 n = glm::cross(p1 - p2, p0 - p2);
      const float length = glm::length(n);
      // Each facet is brought to unit length first, or steep ones, with their longer cross
      // products, would weigh more.
      if (length > 0) sum += n / length;
    }
  }
  const float length = glm::length(sum);
  return length > 0 ? sum / length : glm::vec3(0, 0, 1);
}

TMeshVertex CoarseMeshVertex(const glm::vec3& position, const glm::vec3& normal,
                             const TColour& colour) {
  TMeshVertex v;
  v.r = colour.r;
  v.g = colour.g;
  v.b = colour.b;
  v.a = colour.a;
  v.nx = normal.x;
  v.ny = normal.y;
  v.nz = normal.z;
  v.x = position.x;
  v.y = position.y;
  v.z = position.z;
  return v;
}

std::vector<TMeshVertex> CoarseVertices(const CoarseRegion& region, bool water) {
  std::vector<TMeshVertex> vertices(kCoarseVertices);
  for (int a = 0; a < kCoarseVerticesPerSide; ++a) {
    for (int b = 0; b < kCoarseVerticesPerSide; ++b) {
      const CoarseVertex& summary = region.At(a, b);
      // Vertices outside the held quads are filled in as well, so that the shared indices fit the
      // array.
      vertices[static_cast<std::size_t>(VertexIndex(a, b))] = CoarseMeshVertex(
          LatticePoint(a, b, ZOf(summary, water)), CoarseNormal(region, a, b, water),
          kBlockColours[water ? 0 : summary.colour]);
    }
  }
  return vertices;
}

CoarseRegion BuildCoarseRegion(const GeodataState& state, int storedBlocks) {
  CoarseRegion region;
  region.heldQuads = HeldQuads(storedBlocks);
  region.lattice.resize(kCoarseVertices);
  for (int a = 0; a < kCoarseVerticesPerSide; ++a) {
    for (int b = 0; b < kCoarseVerticesPerSide; ++b) {
      const TBlockRecord& record = state.BlockGrid[static_cast<std::size_t>(BlockIndex(a, b))];
      // Heights and water levels are whole 16-bit numbers in the file.
      region.lattice[static_cast<std::size_t>(VertexIndex(a, b))] = {
          static_cast<std::int16_t>(record.Height), static_cast<std::int16_t>(record.WaterLevel),
          ColourIndex(record, false)};
    }
  }
  float lowest = std::numeric_limits<float>::infinity(), highest = -lowest;
  for (int quad = 0; quad < region.heldQuads; ++quad) {
    const int a = quad / kCoarseQuadsPerSide, b = quad % kCoarseQuadsPerSide;
    for (const auto& [i, j] : {std::pair{a, b}, {a + 1, b}, {a + 1, b + 1}, {a, b + 1}}) {
      const float ground = ZOf(region.At(i, j), false), water = ZOf(region.At(i, j), true);
      lowest = std::min({lowest, ground, water});
      highest = std::max({highest, ground, water});
    }
  }
  // With no held quad the loop above leaves both at infinity; this must come before the block
  // extremes start from them.
  if (region.heldQuads == 0) lowest = highest = 0;
  // Starting from the vertices' extremes keeps the block extremes at or outside them.
  float lowestBlock = lowest, highestBlock = highest;
  region.chunkHighestZ.fill(-std::numeric_limits<float>::infinity());
  // A chunk's row of blocks at a time, with no index arithmetic per block: this pass over every
  // block was the most of a region's summary.
  for (int first = 0; first < storedBlocks; first += kChunkBlocks) {
    const TBlockRecord* row = &state.BlockGrid[static_cast<std::size_t>(first)];
    const int count = std::min(kChunkBlocks, storedBlocks - first);
    float low = row[0].Height, high = low;
    for (int k = 0; k < count; ++k) {
      low = std::min(low, std::min(row[k].Height, row[k].WaterLevel));
      high = std::max(high, std::max(row[k].Height, row[k].WaterLevel));
    }
    lowestBlock = std::min(lowestBlock, low);
    highestBlock = std::max(highestBlock, high);
    // This needs kChunkBlocks to divide kBlocksPerSide: a run then lies within one chunk, and its
    // first block names it. A chunk is met once per row of its blocks, hence the max with what it
    // already holds.
    const int i = first / kBlocksPerSide, j = first % kBlocksPerSide;
    float& chunk = region.chunkHighestZ[static_cast<std::size_t>(i / kChunkBlocks * kChunksPerSide +
                                                                 j / kChunkBlocks)];
    chunk = std::max(chunk, high);
  }
  region.lowestZ = lowest;
  region.highestZ = highest;
  region.lowestBlockZ = lowestBlock;
  region.highestBlockZ = highestBlock;
  region.minHeight = state.MinHeight;
  return region;
}

GroundSurface CoarseSurface(const CoarseRegion& region) {
  const CornerLattice lattice = CoarseLattice();
  std::vector<glm::vec3> corners(kCoarseVertices);
  for (int a = 0; a < kCoarseVerticesPerSide; ++a) {
    for (int b = 0; b < kCoarseVerticesPerSide; ++b) {
      const int k = VertexIndex(a, b);
      corners[k] = {static_cast<float>(lattice.firstX + a * lattice.spacing),
                    static_cast<float>(lattice.firstY - b * lattice.spacing),
                    region.lattice[static_cast<std::size_t>(k)].height};
    }
  }
  return GroundSurface(corners, lattice, region.heldQuads);
}

const std::vector<std::uint16_t>& CoarseIndices() {
  // Built on the first call and shared after that. Quad (0, 0) gives 0, 65, 66 and 0, 66, 1; the
  // highest index, 65 * 65 - 1 = 4224, fits 16 bits.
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
