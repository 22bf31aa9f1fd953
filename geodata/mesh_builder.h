#pragma once
// Turns the block grid into the water and ground meshes, and makes the start-up placeholder
// square. Meshes are plain vertex arrays of independent quads (every four vertices form one),
// in region-centred scene coordinates: x = world x - CenterX, y = CenterY - world y,
// z = height (or water level) - MinHeight, one scene unit per world unit.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geodata/geodata_state.h"
#include "geodata/mesh_vertex.h"

struct TColour {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const TColour&, const TColour&) = default;
};

inline constexpr TColour kWaterColour{0.0f, 0.25f, 0.5f, 0.5f};
inline constexpr TColour kLandGreen{0.184314f, 0.309804f, 0.184314f, 1.0f};
inline constexpr TColour kBrown{0.59f, 0.41f, 0.31f, 1.0f};
inline constexpr TColour kYellow{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr TColour kBlue{0.0f, 0.0f, 1.0f, 1.0f};

// The colours a block's vertex can take, by ColourIndex.
inline constexpr std::array<TColour, 4> kBlockColours = {kWaterColour, kLandGreen, kBrown, kYellow};

// Water vertices take the water colour; ground vertices a colour by block type, flat blocks the
// water colour when not above their water level.
inline std::uint8_t ColourIndex(const TBlockRecord& record, bool water) {
  if (water) return 0;
  switch (record.BlockType) {
    case 0x0000:
      return record.Height > record.WaterLevel ? 1 : 0;
    case 0x0040:
      return 2;
    default:
      return 3;
  }
}

// Quad (i, j), for i and j in 0..254, joins the blocks (i, j), (i+1, j), (i+1, j+1), (i, j+1);
// quads follow one another with i outer and j inner.
inline constexpr int kTerrainQuadsPerSide = kBlocksPerSide - 1;
inline constexpr int kTerrainQuads = kTerrainQuadsPerSide * kTerrainQuadsPerSide;
inline constexpr int kTerrainVertices = 4 * kTerrainQuads;

using TerrainVertices = std::span<TMeshVertex, kTerrainVertices>;

// How many quads the view builds and packs at a time: 1024 quads of 48-byte vertices (192 KB)
// and their packed copy (96 KB) stay in a 1 MB L2 cache.
inline constexpr int kTerrainQuadsPerSlice = 1024;

// Seen from +z, terrain quads run clockwise (world y runs against scene y) and the placeholder
// square counter-clockwise; the matching choice makes every normal point to +z.
enum class Winding { Clockwise, CounterClockwise };

// One block's vertex: its water level and the water colour in the water mesh; its height and a
// colour by block type in the ground mesh. The normal is left zero.
TMeshVertex MakeBlockVertex(const GeodataState& state, const TBlockRecord& record, bool water);

// Writes quad (i, j)'s four vertices to `out`, without normals.
void AddBlockQuad(std::span<TMeshVertex, 4> out, const GeodataState& state, int i, int j,
                  bool water);

// Writes the quad (X1, Y1, Z1) C1, (X2, Y1, Z2) C2, (X2, Y2, Z3) C3, (X1, Y2, Z4) C4 to `out`,
// without normals.
void AddQuad(std::span<TMeshVertex, 4> out, float X1, float Y1, float X2, float Y2, float Z1,
             float Z2, float Z3, float Z4, const TColour& C1, const TColour& C2, const TColour& C3,
             const TColour& C4);

// Gives all four vertices of each quad the unit normal of its first three positions A, B, C:
// (B - A) x (C - A) counter-clockwise, (B - C) x (A - C) clockwise, in single precision. A
// degenerate quad (zero cross product) gets (0, 0, 1). A trailing partial quad is left alone.
void ComputeFacetNormals(std::span<TMeshVertex> mesh, Winding winding);

// Quads [firstQuad, firstQuad + out.size() / 4) of the water or ground mesh, normals included
// (clockwise): exactly the whole mesh's vertices from 4 * firstQuad on, as AddBlockQuad for each
// quad followed by ComputeFacetNormals gives them. out.size() is a multiple of 4 and the quads
// lie within the mesh. Lets a caller build a mesh in slices that stay in cache.
void BuildTerrainQuads(const GeodataState& state, bool water, int firstQuad,
                       std::span<TMeshVertex> out);

// The whole water or ground mesh: BuildTerrainQuads from quad 0.
void BuildTerrainMesh(const GeodataState& state, bool water, TerrainVertices out);
std::vector<TMeshVertex> BuildTerrainMesh(const GeodataState& state, bool water);

// The square shown before any file is open: 32768 units on a side, centred at the origin at
// height 0, land green along y = -16384 and blue along y = 16384, normals (0, 0, 1).
std::vector<TMeshVertex> MakePlaceholderSquare();
