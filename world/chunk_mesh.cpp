#include "world/chunk_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/common.hpp>

#include "geodata/mesh_builder.h"

namespace {

constexpr int kLastLine = kBlocksPerSide;  // the square's far edge

const TBlockRecord& BlockAt(const GeodataState& state, int p, int q) {
  return state.BlockGrid[std::min(p, kBlocksPerSide - 1) * kBlocksPerSide +
                         std::min(q, kBlocksPerSide - 1)];
}

// The full-resolution z at lattice point (p, q).
float LatticeZ(const GeodataState& state, int p, int q, bool water) {
  const TBlockRecord& record = BlockAt(state, p, q);
  return water ? record.WaterLevel : record.Height;
}

// The mesh builder's vertex of lattice point (p, q), z as the region view has it.
TMeshVertex LatticeVertex(const GeodataState& state, int p, int q, bool water) {
  TMeshVertex v = MakeBlockVertex(state, BlockAt(state, p, q), water);
  if (p == kLastLine) v.x += kBlockSize;
  if (q == kLastLine) v.y -= kBlockSize;
  return v;
}

// Whether the quad from lattice point (p, q) to (p + step, q + step) has all four blocks stored:
// blocks are stored x outer, so its far corner's block is the last of them.
bool Held(int storedBlocks, int p, int q, int step) {
  return std::min(p + step, kBlocksPerSide - 1) * kBlocksPerSide +
             std::min(q + step, kBlocksPerSide - 1) <
         storedBlocks;
}

// The largest vertical distance between the quad from (p, q) with side `step`, split into the
// triangles (p, q), (p+s, q), (p+s, q+s) and (p, q), (p+s, q+s), (p, q+s) as OpenGL splits it,
// and the full-resolution z at the lattice points inside it.
double QuadError(const GeodataState& state, int p, int q, int step, bool water) {
  const double z00 = LatticeZ(state, p, q, water), z10 = LatticeZ(state, p + step, q, water),
               z11 = LatticeZ(state, p + step, q + step, water),
               z01 = LatticeZ(state, p, q + step, water);
  double error = 0;
  for (int a = 0; a <= step; ++a) {
    for (int b = 0; b <= step; ++b) {
      const double u = double(a) / step, v = double(b) / step;
      const double level = u >= v ? z00 + u * (z10 - z00) + v * (z11 - z10)
                                  : z00 + v * (z01 - z00) + u * (z11 - z01);
      error = std::max(error, std::abs(level - LatticeZ(state, p + a, q + b, water)));
    }
  }
  return error;
}

// The lowest full-resolution z along the chunk edge on line `line`, across (alongX) or along x.
float EdgeLowest(const GeodataState& state, int line, int first, bool alongX, bool water) {
  float lowest = std::numeric_limits<float>::infinity();
  for (int k = first; k <= first + kChunkBlocks; ++k)
    lowest = std::min(lowest,
                      alongX ? LatticeZ(state, k, line, water) : LatticeZ(state, line, k, water));
  return lowest;
}

void AddSkirt(std::vector<TMeshVertex>& out, const TMeshVertex& top0, const TMeshVertex& top1,
              const std::optional<float>& floor) {
  if (!floor) return;
  TMeshVertex bottom0 = top0, bottom1 = top1;
  bottom0.z = bottom1.z = *floor;
  out.insert(out.end(), {top0, top1, bottom1, bottom0});
}

// Surface quads, then skirts, of one of the chunk's meshes; returns the number of surface quads.
int BuildSurface(std::vector<TMeshVertex>& out, const GeodataState& state, int storedBlocks,
                 ChunkPlace place, int step, const BorderFloors& borderFloors, bool water) {
  const int lastX = place.firstX + kChunkBlocks, lastY = place.firstY + kChunkBlocks;
  // No skirt on a region side that no region borders.
  const auto floorOf = [&](int line, int first, bool alongX,
                           const std::optional<float>& border) -> std::optional<float> {
    const float lowest = EdgeLowest(state, line, first, alongX, water);
    if (line != 0 && line != kLastLine) return lowest;
    if (!border) return std::nullopt;
    return std::min(lowest, *border);
  };
  const auto westFloor = floorOf(place.firstX, place.firstY, false, borderFloors.firstX);
  const auto eastFloor = floorOf(lastX, place.firstY, false, borderFloors.lastX);
  const auto southFloor = floorOf(place.firstY, place.firstX, true, borderFloors.firstY);
  const auto northFloor = floorOf(lastY, place.firstX, true, borderFloors.lastY);

  const int perSide = kChunkBlocks / step;
  out.reserve(std::size_t(4 * (perSide * perSide + 4 * perSide)));  // surface and skirts at most
  std::vector<TMeshVertex> skirts;
  skirts.reserve(std::size_t(4 * 4 * perSide));
  for (int p = place.firstX; p < lastX; p += step) {
    for (int q = place.firstY; q < lastY; q += step) {
      if (!Held(storedBlocks, p, q, step)) continue;
      std::array<TMeshVertex, 4> quad{LatticeVertex(state, p, q, water),
                                      LatticeVertex(state, p + step, q, water),
                                      LatticeVertex(state, p + step, q + step, water),
                                      LatticeVertex(state, p, q + step, water)};
      ComputeFacetNormals(quad, Winding::Clockwise);
      // Normals as the region view computes them; then z as the world frame has it.
      quad[0].z = LatticeZ(state, p, q, water);
      quad[1].z = LatticeZ(state, p + step, q, water);
      quad[2].z = LatticeZ(state, p + step, q + step, water);
      quad[3].z = LatticeZ(state, p, q + step, water);
      out.insert(out.end(), quad.begin(), quad.end());
      if (p == place.firstX) AddSkirt(skirts, quad[0], quad[3], westFloor);
      if (p + step == lastX) AddSkirt(skirts, quad[1], quad[2], eastFloor);
      if (q == place.firstY) AddSkirt(skirts, quad[0], quad[1], southFloor);
      if (q + step == lastY) AddSkirt(skirts, quad[3], quad[2], northFloor);
    }
  }
  const int surfaceQuads = static_cast<int>(out.size() / 4);
  out.insert(out.end(), skirts.begin(), skirts.end());
  return surfaceQuads;
}

// The box of the chunk's lattice, from the lowest to the highest height or water level of its
// stored blocks: the same at every level, so that no level's box leaves out another's peaks.
void StoredBox(const GeodataState& state, int storedBlocks, ChunkPlace place, glm::vec3& low,
               glm::vec3& high) {
  const TMeshVertex first = LatticeVertex(state, place.firstX, place.firstY, false);
  const TMeshVertex last =
      LatticeVertex(state, place.firstX + kChunkBlocks, place.firstY + kChunkBlocks, false);
  low = glm::vec3(std::min(first.x, last.x), std::min(first.y, last.y),
                  std::numeric_limits<float>::infinity());
  high = glm::vec3(std::max(first.x, last.x), std::max(first.y, last.y), -low.z);
  for (int p = place.firstX; p <= place.firstX + kChunkBlocks; ++p) {
    for (int q = place.firstY; q <= place.firstY + kChunkBlocks; ++q) {
      if (std::min(p, kBlocksPerSide - 1) * kBlocksPerSide + std::min(q, kBlocksPerSide - 1) >=
          storedBlocks) {
        continue;
      }
      const TBlockRecord& record = BlockAt(state, p, q);
      low.z = std::min({low.z, record.Height, record.WaterLevel});
      high.z = std::max({high.z, record.Height, record.WaterLevel});
    }
  }
}

}  // namespace

ChunkPlace PlaceOfChunk(int chunk) {
  return {chunk / kChunksPerSide * kChunkBlocks, chunk % kChunksPerSide * kChunkBlocks};
}

std::size_t ChunkMesh::Bytes() const {
  return sizeof(ChunkMesh) + (ground.capacity() + water.capacity()) * sizeof(TMeshVertex);
}

ChunkErrors ComputeChunkErrors(const GeodataState& state, int storedBlocks, int chunk) {
  const ChunkPlace place = PlaceOfChunk(chunk);
  ChunkErrors errors{};
  for (int level = 1; level < kChunkLevels; ++level) {
    const int step = ChunkStep(level);
    double error = 0;
    for (int p = place.firstX; p < place.firstX + kChunkBlocks; p += step) {
      for (int q = place.firstY; q < place.firstY + kChunkBlocks; q += step) {
        if (!Held(storedBlocks, p, q, step)) continue;
        error = std::max(
            {error, QuadError(state, p, q, step, false), QuadError(state, p, q, step, true)});
      }
    }
    // Rounded up, so that the bound holds in single precision too.
    errors[level] = std::nextafter(static_cast<float>(error), std::numeric_limits<float>::max());
    if (error == 0) errors[level] = 0;
  }
  return errors;
}

ChunkMesh BuildChunkMesh(const GeodataState& state, int storedBlocks, int chunk, int level,
                         const BorderFloors& borderFloors) {
  ChunkMesh mesh;
  mesh.chunk = chunk;
  mesh.level = level;
  const ChunkPlace place = PlaceOfChunk(chunk);
  const int step = ChunkStep(level);
  const int held = BuildSurface(mesh.ground, state, storedBlocks, place, step, borderFloors, false);
  BuildSurface(mesh.water, state, storedBlocks, place, step, borderFloors, true);
  mesh.surfaceQuads = held;
  mesh.errors = ComputeChunkErrors(state, storedBlocks, chunk);
  if (held > 0) StoredBox(state, storedBlocks, place, mesh.low, mesh.high);
  return mesh;
}
