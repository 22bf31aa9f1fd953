#pragma once
// A region drawn coarse for the world view: one vertex per 4 x 4 blocks, ground and water,
// each vertex the mesh builder's vertex of the block it stands on.
//
// Vertices stand on a 65 x 65 lattice, 512 units apart, over the region's whole square: vertex
// (a, b) takes block (CoarseBlock(a), CoarseBlock(b)), and the last row and column stand at the
// square's far edge (block 255's corner + 128), where the neighbouring square's block 0 stands,
// so that neighbours meet without a gap. Positions are in the region's own frame (x = world x -
// CenterX, y = CenterY - world y, z = height or water level itself); RegionOffset
// (world/world_frame.h) places them in the world.
//
// The meshes are indexed triangles over shared vertices rather than independent quads: a
// quad per 4 x 4 blocks with its own four vertices would take four times the memory (1.5 MB a
// region, 350 MB for a world of 224 regions). Each quad is split as OpenGL splits the region
// view's quads. Normals are per vertex: the normalised sum of the facet normals of the quads
// around it, so the coarse surface shades smoothly.

#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "geodata/geodata_state.h"
#include "geodata/mesh_builder.h"
#include "geodata/mesh_vertex.h"
#include "geodata/terrain_ray.h"
#include "world/chunk_mesh.h"

inline constexpr int kCoarseStep = 4;  // blocks per coarse quad side
inline constexpr int kCoarseQuadsPerSide = kBlocksPerSide / kCoarseStep;  // 64
inline constexpr int kCoarseVerticesPerSide = kCoarseQuadsPerSide + 1;    // 65
inline constexpr int kCoarseQuads = kCoarseQuadsPerSide * kCoarseQuadsPerSide;
inline constexpr int kCoarseVertices = kCoarseVerticesPerSide * kCoarseVerticesPerSide;

// The block index along one axis that coarse vertex a (0..64) takes its values from: 4a, and
// 255 for the last.
int CoarseBlock(int a);

// Where the coarse vertices stand when their blocks stand where the reader puts them.
CornerLattice CoarseLattice();

// One vertex of a region's summary: its block's height and water level, whole numbers in the
// file, and its ground colour (kBlockColours; water takes the water colour).
struct CoarseVertex {
  std::int16_t height = 0;
  std::int16_t waterLevel = 0;
  std::uint8_t colour = 0;
};
static_assert(sizeof(CoarseVertex) == 6);

// What a world keeps of a region read: its coarse lattice (25 KB) and its extremes. The
// vertex arrays drawn from it are made when they are drawn (CoarseVertices), and dropped again.
struct CoarseRegion {
  // kCoarseVertices, vertex (a, b) at a * 65 + b.
  std::vector<CoarseVertex> lattice;
  // Quads 0 .. heldQuads-1 (in CoarseIndices' order) are drawn, ground and water alike: those
  // whose four vertices' blocks the file held. A shorter file holds a prefix of them.
  int heldQuads = 0;
  // The lowest and highest z of the held quads' vertices, ground and water.
  float lowestZ = 0;
  float highestZ = 0;
  // The lowest height or water level of every stored block, at or below lowestZ: the chunks
  // drawn near the camera hang their skirts along the region border at least this low.
  float lowestBlockZ = 0;
  // The highest height or water level of every stored block, at or above highestZ: a block
  // between the coarse lines may rise above the coarse mesh, and culling must not miss it.
  float highestBlockZ = 0;
  // The same of each chunk of kChunkBlocks x kChunkBlocks blocks (chunk_mesh.h's order); -inf
  // for a chunk with no stored block. No camera goes lower (camera_clearance.h).
  std::array<float, kChunksPerRegion> chunkHighestZ{};
  // The file's lowest stored height, never above 0 (GeodataState::MinHeight): the region view
  // stands its scene on it, light included.
  float minHeight = 0;

  const CoarseVertex& At(int a, int b) const {
    return lattice[static_cast<std::size_t>(a * kCoarseVerticesPerSide + b)];
  }
  // Whether vertex (a, b) is a corner of a held quad.
  bool Held(int a, int b) const;
};

// The coarse meshes of a region read into state, of which the read wrote blocks
// 0 .. storedBlocks-1.
CoarseRegion BuildCoarseRegion(const GeodataState& state, int storedBlocks);

// The ground or water mesh, kCoarseVertices with normals, vertex (a, b) at a * 65 + b: each the
// mesh builder's vertex of its block at the block's own height (or water level), the last row and
// column on the square's far edge. Normals are per vertex: the normalised sum of the facet normals
// of the held quads around it, so the coarse surface shades smoothly; up where there are none.
std::vector<TMeshVertex> CoarseVertices(const CoarseRegion& region, bool water);
// A vertex of a coarse or merged mesh.
TMeshVertex CoarseMeshVertex(const glm::vec3& position, const glm::vec3& normal,
                             const TColour& colour);
// The normal CoarseVertices gives vertex (a, b).
glm::vec3 CoarseNormal(const CoarseRegion& region, int a, int b, bool water);

// The ground as drawn, for casting lines of sight at it (region frame). Built when a cast
// needs it.
GroundSurface CoarseSurface(const CoarseRegion& region);

// The triangles of all 4096 quads, shared by every region: quad (a, b) (a outer, b inner) as
// vertices (a, b), (a+1, b), (a+1, b+1) and (a, b), (a+1, b+1), (a, b+1). A region draws the
// first 6 * heldQuads indices.
const std::vector<std::uint16_t>& CoarseIndices();
