#include "tools/export_glb.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <sstream>
#include <utility>
#include <vector>

#include "geodata/mesh_builder.h"
#include "tools/geodata_info.h"

namespace {

constexpr int kTriangleCorners = 6 * kTerrainQuads;
// Each quad's triangles as offsets from its first vertex. Seen from above the quads run clockwise,
// which glTF takes for a back face: the order is turned so that the front face looks up, the way
// the normals point. A double-sided material lights a back face with its normal reversed.
constexpr std::uint32_t kQuadTriangles[6] = {0, 2, 1, 0, 3, 2};

// Appends a view of `byteLength` bytes to buffer 0 and an accessor over it; returns the accessor.
// The caller fills the bytes at DataOf(model, accessor).
int AddAccessor(tinygltf::Model& model, std::size_t byteLength, int target, int componentType,
                int type, std::size_t count) {
  std::vector<unsigned char>& data = model.buffers[0].data;
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = data.size();
  view.byteLength = byteLength;
  view.target = target;
  data.resize(data.size() + byteLength);
  model.bufferViews.push_back(std::move(view));

  tinygltf::Accessor accessor;
  accessor.bufferView = static_cast<int>(model.bufferViews.size() - 1);
  accessor.componentType = componentType;
  accessor.type = type;
  accessor.count = count;
  model.accessors.push_back(std::move(accessor));
  return static_cast<int>(model.accessors.size() - 1);
}

unsigned char* DataOf(tinygltf::Model& model, int accessor) {
  const tinygltf::BufferView& view = model.bufferViews[model.accessors[accessor].bufferView];
  return model.buffers[0].data.data() + view.byteOffset;
}

int AddFloats(tinygltf::Model& model, int type, int components) {
  return AddAccessor(model, kTerrainVertices * components * sizeof(float),
                     TINYGLTF_TARGET_ARRAY_BUFFER, TINYGLTF_COMPONENT_TYPE_FLOAT, type,
                     kTerrainVertices);
}

// Adds one terrain mesh, its accessors and its bytes; returns the mesh's index.
int AddTerrainMesh(tinygltf::Model& model, const GeodataState& state, bool water) {
  const std::vector<TMeshVertex> vertices = BuildTerrainMesh(state, water);
  const int positions = AddFloats(model, TINYGLTF_TYPE_VEC3, 3);
  const int normals = AddFloats(model, TINYGLTF_TYPE_VEC3, 3);
  const int colours = AddFloats(model, TINYGLTF_TYPE_VEC3, 3);
  const int indices = AddAccessor(
      model, kTriangleCorners * sizeof(std::uint32_t), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER,
      TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, kTriangleCorners);

  unsigned char* position = DataOf(model, positions);
  unsigned char* normal = DataOf(model, normals);
  unsigned char* colour = DataOf(model, colours);
  float min[3], max[3];
  std::fill_n(min, 3, std::numeric_limits<float>::infinity());
  std::fill_n(max, 3, -std::numeric_limits<float>::infinity());
  for (const TMeshVertex& v : vertices) {
    // x, y, z, then nx, ny, nz, then r, g, b follow one another in a vertex.
    std::memcpy(position, &v.x, 3 * sizeof(float));
    std::memcpy(normal, &v.nx, 3 * sizeof(float));
    std::memcpy(colour, &v.r, 3 * sizeof(float));
    position += 3 * sizeof(float);
    normal += 3 * sizeof(float);
    colour += 3 * sizeof(float);
    const float xyz[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], xyz[k]);
      max[k] = std::max(max[k], xyz[k]);
    }
  }
  model.accessors[positions].minValues.assign(min, min + 3);
  model.accessors[positions].maxValues.assign(max, max + 3);

  unsigned char* index = DataOf(model, indices);
  for (std::uint32_t first = 0; first < kTerrainVertices; first += 4) {
    std::uint32_t triangles[6];
    for (int k = 0; k < 6; ++k)
      triangles[k] = first + kQuadTriangles[k];
    std::memcpy(index, triangles, sizeof triangles);
    index += sizeof triangles;
  }

  tinygltf::Primitive primitive;
  primitive.attributes = {{"POSITION", positions}, {"NORMAL", normals}, {"COLOR_0", colours}};
  primitive.indices = indices;
  primitive.material = 0;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  tinygltf::Mesh mesh;
  mesh.name = water ? "water" : "ground";
  mesh.primitives.push_back(std::move(primitive));
  model.meshes.push_back(std::move(mesh));
  return static_cast<int>(model.meshes.size() - 1);
}

// White, so COLOR_0 alone gives the colour; not metallic and fully rough, as the viewer's lighting
// has no specular part; both faces drawn, as in the viewer.
tinygltf::Material TerrainMaterial() {
  tinygltf::Material material;
  material.name = "terrain";
  material.doubleSided = true;
  material.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
  material.pbrMetallicRoughness.metallicFactor = 0.0;
  material.pbrMetallicRoughness.roughnessFactor = 1.0;
  return material;
}

// Stands the z-up scene upright (−90° about x maps scene (x, y, z) to glTF (x, z, −y)) and moves
// the region's centre back to its world place.
tinygltf::Node RootNode(const GeodataState& state) {
  using Object = tinygltf::Value::Object;
  const int regionX = RegionX(state);
  const int regionY = RegionY(state);
  tinygltf::Node root;
  root.name = "region " + std::to_string(regionX) + " " + std::to_string(regionY);
  const double halfTurn = std::numbers::sqrt2 / 2;  // sin and cos of 45°
  root.rotation = {-halfTurn, 0.0, 0.0, halfTurn};
  root.translation = {state.CenterX, state.MinHeight, state.CenterY};
  root.extras =
      tinygltf::Value(Object{{"region", tinygltf::Value(Object{{"x", tinygltf::Value(regionX)},
                                                               {"y", tinygltf::Value(regionY)}})}});
  return root;
}

}  // namespace

std::string GlbBytes(const GeodataState& state) {
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "geodata-export " VARDOK_VERSION;
  model.buffers.emplace_back();
  // Positions, normals and colours (36 bytes a vertex) and 24 bytes of indices a quad, per mesh.
  model.buffers[0].data.reserve(2 * (36 * std::size_t{kTerrainVertices} + 24 * kTerrainQuads));
  model.materials.push_back(TerrainMaterial());
  model.nodes.push_back(RootNode(state));
  for (const bool water : {true, false}) {
    tinygltf::Node node;
    node.mesh = AddTerrainMesh(model, state, water);
    node.name = model.meshes[node.mesh].name;
    model.nodes.push_back(std::move(node));
    model.nodes[0].children.push_back(static_cast<int>(model.nodes.size() - 1));
  }
  tinygltf::Scene scene;
  scene.nodes = {0};
  model.scenes.push_back(std::move(scene));
  model.defaultScene = 0;

  // The stream writes into one string reserved for the whole file (the JSON part is a few KB),
  // so it never grows by copying.
  std::string reserved;
  reserved.reserve(model.buffers[0].data.size() + 64 * 1024);
  std::ostringstream stream(std::move(reserved));
  // A string stream fails only for want of memory.
  if (!tinygltf::TinyGLTF().WriteGltfSceneToStream(&model, stream, false, true)) {
    throw std::bad_alloc();
  }
  return std::move(stream).str();
}
