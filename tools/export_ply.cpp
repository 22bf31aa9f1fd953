/*
 * Builds the whole file in one string: the text header, then the vertex records, then the face
 * records. The header's counts and the string's size both follow from the number of meshes, and
 * the writers step by the same record sizes, so a change to a record's layout must be made in all
 * of these places.
 */
#include "tools/export_ply.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geodata/mesh_builder.h"

namespace {

static_assert(std::endian::native == std::endian::little, "PLY bytes are copied as they lie");

// Six floats and four colour bytes, 28 in all, packed without padding in the order of the header's
// property lines.
constexpr std::size_t kVertexBytes = 6 * sizeof(float) + 4;
constexpr std::size_t kFaceBytes = 1 + 4 * sizeof(std::int32_t);

std::string Header(int meshCount) {
  return "ply\n"
         "format binary_little_endian 1.0\n"
         "element vertex " +
         std::to_string(meshCount * kTerrainVertices) +
         "\n"
         "property float x\n"
         "property float y\n"
         "property float z\n"
         "property float nx\n"
         "property float ny\n"
         "property float nz\n"
         "property uchar red\n"
         "property uchar green\n"
         "property uchar blue\n"
         "property uchar alpha\n"
         "element face " +
         std::to_string(meshCount * kTerrainQuads) +
         "\n"
         "property list uchar int vertex_indices\n"
         "end_header\n";
}

std::uint8_t Byte(float c) {
  // Rounds halves up, so 0.5 gives 127.5 and then 128; a c above 1 would wrap in the cast.
  return static_cast<std::uint8_t>(std::lround(c * 255.0));
}

// Writes one mesh's vertices at `at`; returns the end.
char* WriteVertices(char* at, const GeodataState& state, bool water) {
  const std::vector<TMeshVertex> mesh = BuildTerrainMesh(state, water);
  for (const TMeshVertex& v : mesh) {
    // x, y, z, then nx, ny, nz follow one another in a vertex.
    std::memcpy(at, &v.x, 3 * sizeof(float));
    std::memcpy(at + 3 * sizeof(float), &v.nx, 3 * sizeof(float));
    const std::uint8_t rgba[4] = {Byte(v.r), Byte(v.g), Byte(v.b), Byte(v.a)};
    std::memcpy(at + 6 * sizeof(float), rgba, 4);
    at += kVertexBytes;
  }
  return at;
}

}  // namespace

std::string PlyBytes(const GeodataState& state, PlyMeshes meshes) {
  const int meshCount = meshes == PlyMeshes::Both ? 2 : 1;
  std::string bytes = Header(meshCount);
  const std::size_t headerSize = bytes.size();
  bytes.resize(headerSize +
               meshCount * (kTerrainVertices * kVertexBytes + kTerrainQuads * kFaceBytes));

  char* at = bytes.data() + headerSize;
  if (meshes != PlyMeshes::Ground) at = WriteVertices(at, state, true);
  if (meshes != PlyMeshes::Water) at = WriteVertices(at, state, false);
  // One count runs through both meshes, since the second mesh's vertices follow the first's
  // directly: its first quad starts at kTerrainVertices.
  for (std::int32_t first = 0; first < meshCount * kTerrainVertices; first += 4) {
    const std::int32_t quad[4] = {first, first + 1, first + 2, first + 3};
    *at = 4;
    std::memcpy(at + 1, quad, sizeof quad);
    at += kFaceBytes;
  }
  return bytes;
}
