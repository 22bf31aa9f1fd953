/*
 * Runs the geodata export program on small and generated regions and checks the GLB, PLY and PNG
 * files it writes, its exit status and its printed text. The expected geometry comes from
 * BuildTerrainMesh over the state that InspectGeodataFile reads from the same input. The GLB and
 * PLY tests turn the output back into plain arrays and hand them to FirstDifference, while the PNG
 * test compares pixels with the block grid. The later tests cover names, options and failures:
 * status 1 goes with a file written despite messages, 2 with bad input or usage, 3 with a failed
 * write.
 */
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "geodata/mesh_builder.h"
#include "tests/geodata/geodata_bytes.h"
#include "tests/geodata/tool_run.h"
#include "tools/geodata_info.h"
#include "tools/png_reading.h"
#include "tools/sample_region.h"

namespace {

// The build has to define this macro as the path of the program under test.
constexpr const char* kExport = GEODATA_EXPORT_PATH;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// a missing output shows up as a failed comparison.
std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The index of the first value where two arrays differ, or -1; a failure then names one vertex
// instead of printing a million floats.
template <class T>
std::ptrdiff_t FirstDifference(const std::vector<T>& actual, const std::vector<T>& expected) {
  // Arrays of unequal length also give 0, so 0 means either a wrong size or a wrong first value.
  if (actual.size() != expected.size()) return 0;
  for (std::size_t k = 0; k < actual.size(); ++k) {
    if (actual[k] != expected[k]) return static_cast<std::ptrdiff_t>(k);
  }
  return -1;
}

// An accessor's values as T, read through its buffer view.
template <class T>
std::vector<T> AccessorValues(const tinygltf::Model& model, int index, std::size_t components) {
  // tinygltf marks an absent accessor or view with -1, and at() throws on such an index, so a
  // missing array fails the test.
  const tinygltf::Accessor& accessor = model.accessors.at(index);
  const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
  // The caller picks T and the component count to suit the accessor; neither is looked up here.
  // The values are taken as packed without gaps: 4 vertices of 3 floats are 12 values, or 48
  // bytes.
  std::vector<T> values(accessor.count * components);
  const std::size_t bytes = values.size() * sizeof(T);
  const std::size_t start = view.byteOffset + accessor.byteOffset;
  EXPECT_LE(accessor.byteOffset + bytes, view.byteLength);
  std::memcpy(values.data(), model.buffers.at(view.buffer).data.data() + start, bytes);
  return values;
}

// The mesh builder's vertices, one of their parts (`first` of TMeshVertex's floats on) in a row.
std::vector<float> VertexFloats(const std::vector<TMeshVertex>& mesh, float TMeshVertex::*first,
                                int count) {
  // The `count` floats from `first` on must lie next to each other in TMeshVertex:
  // &TMeshVertex::nx with 3 takes nx, ny and nz. Moving those members apart would break the
  // comparison.
  std::vector<float> values;
  for (const TMeshVertex& v : mesh) {
    const float* at = &(v.*first);
    values.insert(values.end(), at, at + count);
  }
  return values;
}

// Adds a ready-made region to what ToolsCli offers. The seed is fixed, so the tests that use it
// start from the same blocks on each run.
class GeodataExportCli : public ToolsCli {
 protected:
  // A generated region whose centre lies away from the world's origin.
  std::string Sample() { return Write("22_16_conv.dat", MakeSampleRegion(22, 16, 1)); }
};

// Loads the GLB back and checks it from the outside in: the root node and its placement, the
// shared material, then each mesh's arrays, bounds, world positions and triangle order. Errors
// over the grid are counted and the totals compared with 0, so one mistake does not print a line
// for each vertex.
TEST_F(GeodataExportCli, GlbHoldsTheViewersMeshesStandingInTheWorld) {
  const std::string file = Sample();
  ASSERT_EQ(RunTool(kExport, {file, "-o", Path("r.glb")}).status, 0);
  tinygltf::Model model;
  std::string error, warning;
  ASSERT_TRUE(tinygltf::TinyGLTF().LoadBinaryFromFile(&model, &error, &warning, Path("r.glb")))
      << error;
  const GeodataInfo info = InspectGeodataFile(file);
  const GeodataState& state = *info.state;

  ASSERT_EQ(model.scenes.at(model.defaultScene).nodes, std::vector<int>{0});
  const tinygltf::Node& root = model.nodes.at(0);
  // In glTF y points up, so the height goes second and the world's y goes third.
  EXPECT_EQ(root.translation, (std::vector<double>{state.CenterX, state.MinHeight, state.CenterY}));
  EXPECT_EQ(root.extras.Get("region").Get("x").GetNumberAsInt(), 22);
  EXPECT_EQ(root.extras.Get("region").Get("y").GetNumberAsInt(), 16);
  ASSERT_EQ(root.rotation.size(), 4u);  // x, y, z, w
  // glm's constructor takes w first while glTF stores it last, hence index 3 leads.
  const glm::dquat rotation(root.rotation[3], root.rotation[0], root.rotation[1], root.rotation[2]);
  const glm::dvec3 translation(root.translation[0], root.translation[1], root.translation[2]);
  ASSERT_EQ(model.materials.size(), 1u);
  EXPECT_TRUE(model.materials[0].doubleSided);
  // glTF multiplies the vertex colours by this factor, so plain white leaves them as the mesh
  // builder made them.
  EXPECT_EQ(model.materials[0].pbrMetallicRoughness.baseColorFactor,
            (std::vector<double>{1, 1, 1, 1}));

  ASSERT_EQ(root.children.size(), 2u);
  for (const bool water : {true, false}) {
    SCOPED_TRACE(water ? "water" : "ground");
    // The order of the children is part of the check: water is child 0 and ground is child 1.
    const tinygltf::Mesh& mesh = model.meshes.at(model.nodes.at(root.children[water ? 0 : 1]).mesh);
    EXPECT_EQ(mesh.name, water ? "water" : "ground");
    ASSERT_EQ(mesh.primitives.size(), 1u);
    const tinygltf::Primitive& primitive = mesh.primitives[0];
    EXPECT_EQ(primitive.mode, TINYGLTF_MODE_TRIANGLES);
    EXPECT_EQ(primitive.material, 0);

    const std::vector<TMeshVertex> expected = BuildTerrainMesh(state, water);
    const int positionAccessor = primitive.attributes.at("POSITION");
    const auto positions = AccessorValues<float>(model, positionAccessor, 3);
    const auto normals = AccessorValues<float>(model, primitive.attributes.at("NORMAL"), 3);
    // Three components: the GLB colours carry no alpha, unlike those of the PLY file.
    const auto colours = AccessorValues<float>(model, primitive.attributes.at("COLOR_0"), 3);
    const auto indices = AccessorValues<std::uint32_t>(model, primitive.indices, 1);
    // The floats are stored in binary, so they must match exactly, with no tolerance.
    EXPECT_EQ(FirstDifference(positions, VertexFloats(expected, &TMeshVertex::x, 3)), -1);
    EXPECT_EQ(FirstDifference(normals, VertexFloats(expected, &TMeshVertex::nx, 3)), -1);
    EXPECT_EQ(FirstDifference(colours, VertexFloats(expected, &TMeshVertex::r, 3)), -1);

    // Bounds, which a glTF position accessor must give.
    std::vector<double> min(3, INFINITY), max(3, -INFINITY);
    // The positions lie in a row as x, y, z, so k % 3 picks the axis: value 7 is the y of vertex
    // 2.
    for (std::size_t k = 0; k < positions.size(); ++k) {
      min[k % 3] = std::min<double>(min[k % 3], positions[k]);
      max[k % 3] = std::max<double>(max[k % 3], positions[k]);
    }
    // The bounds are text in the JSON part of the file. Exact equality means they must be written
    // with enough digits to give back the same float values.
    EXPECT_EQ(model.accessors[positionAccessor].minValues, min);
    EXPECT_EQ(model.accessors[positionAccessor].maxValues, max);

    // Every vertex of quad (i, j) lands on its block at (world x, height, world y).
    const int cornerI[4] = {0, 1, 1, 0}, cornerJ[4] = {0, 0, 1, 1};
    int misplaced = 0;
    // Quads run along j first and have four vertices of their own. With q = kTerrainQuadsPerSide +
    // 2 the quad is (1, 2), and its corner k = 2 adds (1, 1), which is block (2, 3).
    for (int q = 0; q < kTerrainQuads; ++q) {
      for (int k = 0; k < 4; ++k) {
        const int i = q / kTerrainQuadsPerSide + cornerI[k];
        const int j = q % kTerrainQuadsPerSide + cornerJ[k];
        const TBlockRecord& block = state.BlockGrid[i * kBlocksPerSide + j];
        // Three floats per vertex, four vertices per quad: q = 1 and k = 2 give vertex 6, whose
        // floats start at 18.
        const float* p = &positions[3 * (4 * q + k)];
        const glm::dvec3 world = rotation * glm::dvec3(p[0], p[1], p[2]) + translation;
        const glm::dvec3 expectedWorld(block.X, water ? block.WaterLevel : block.Height, block.Y);
        // The small tolerance is for the rounding of the quaternion rotation.
        if (glm::any(glm::greaterThan(glm::abs(world - expectedWorld), glm::dvec3(1e-6))))
          ++misplaced;
      }
    }
    EXPECT_EQ(misplaced, 0);

    // Quad (a, b, c, d) is split along a-c, each triangle's front face looking up (+y), the way
    // its normal points: a double-sided material lights a back face with the normal reversed.
    ASSERT_EQ(indices.size(), 6u * kTerrainQuads);
    // One quad can add up to three to wrongTriangles: one for its index order and one for each
    // triangle that faces down.
    int wrongTriangles = 0, downwardNormals = 0;
    for (std::uint32_t q = 0; q < kTerrainQuads; ++q) {
      const std::uint32_t a = 4 * q;
      const std::vector<std::uint32_t> quad(indices.begin() + 6 * q, indices.begin() + 6 * q + 6);
      // Quad 1 has a = 4, so its indices must be 4, 6, 5 and 4, 7, 6: both triangles share the
      // edge from 4 to 6.
      if (quad != std::vector<std::uint32_t>{a, a + 2, a + 1, a, a + 3, a + 2}) ++wrongTriangles;
      for (int t = 0; t < 2; ++t) {
        glm::dvec3 corner[3];
        for (int k = 0; k < 3; ++k) {
          const float* p = &positions[3 * quad[3 * t + k]];
          // The translation is left out, as it cancels in the edge vectors below.
          corner[k] = rotation * glm::dvec3(p[0], p[1], p[2]);
        }
        // glTF's front face is counter-clockwise, so the cross product of the two edges points out
        // of it; a positive y means the front is seen from above. A triangle without area gives 0
        // and counts as wrong.
        if (glm::cross(corner[1] - corner[0], corner[2] - corner[0]).y <= 0) ++wrongTriangles;
      }
      // The normal of the quad's first vertex stands for the quad here; the rest were compared
      // with the mesh builder above.
      const float* n = &normals[3 * a];
      if ((rotation * glm::dvec3(n[0], n[1], n[2])).y <= 0) ++downwardNormals;
    }
    EXPECT_EQ(wrongTriangles, 0);
    EXPECT_EQ(downwardNormals, 0);
  }
}

// A PLY file as a reader sees it: the header's lines and the bytes after it.
struct Ply {
  std::vector<std::string> header;
  std::string body;
};

// Splits at the first end marker and leaves the marker itself out of both parts. Without one the
// result is empty, so the header comparison fails.
Ply ParsePly(const std::string& bytes) {
  const std::string end = "end_header\n";
  const std::size_t bodyStart = bytes.find(end);
  if (bodyStart == std::string::npos) return {};
  Ply ply;
  std::istringstream lines(bytes.substr(0, bodyStart));
  for (std::string line; std::getline(lines, line);)
    ply.header.push_back(line);
  ply.body = bytes.substr(bodyStart + end.size());
  return ply;
}

// The header for one or two meshes. They share one vertex element and one face element, so the
// counts grow with `meshes` and nothing in the header tells water from ground. The comparison is
// exact: an added comment line or another property order fails.
std::vector<std::string> PlyHeader(int meshes) {
  return {"ply",
          "format binary_little_endian 1.0",
          "element vertex " + std::to_string(meshes * kTerrainVertices),
          "property float x",
          "property float y",
          "property float z",
          "property float nx",
          "property float ny",
          "property float nz",
          "property uchar red",
          "property uchar green",
          "property uchar blue",
          "property uchar alpha",
          "element face " + std::to_string(meshes * kTerrainQuads),
          "property list uchar int vertex_indices"};
}

// Rebuilds the whole body and compares it byte for byte. The vertices are the mesh builder's own,
// without the rotation and translation that the GLB root node holds.
TEST_F(GeodataExportCli, PlyHoldsTheViewersQuadsInSceneCoordinates) {
  const std::string file = Sample();
  const GeodataInfo info = InspectGeodataFile(file);
  const struct {
    std::vector<std::string> options;
    std::vector<bool> meshes;  // water or not, in file order
  } cases[] = {
      {{}, {true, false}},
      {{"--mesh", "water"}, {true}},
      {{"--mesh", "ground"}, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args = {file, "-o", Path("r.ply")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunTool(kExport, args).status, 0);
    const Ply ply = ParsePly(ReadBytes(Path("r.ply")));
    const int meshCount = static_cast<int>(c.meshes.size());
    EXPECT_EQ(ply.header, PlyHeader(meshCount));

    // The expected bytes, written out field by field from the mesh builder's arrays.
    std::string expected;
    // Appends the bytes in the machine's own order. The header promises little endian, so the
    // expected bytes are right on a little-endian machine.
    const auto put = [&expected](const void* value, std::size_t size) {
      expected.append(static_cast<const char*>(value), size);
    };
    for (const bool water : c.meshes) {
      for (const TMeshVertex& v : BuildTerrainMesh(*info.state, water)) {
        for (const float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz})
          put(&f, 4);
        // Colours go from 0..1 to 0..255 with rounding and not truncation: 0.5 gives 127.5 and so
        // 128.
        for (const float f : {v.r, v.g, v.b, v.a}) {
          const auto byte = static_cast<std::uint8_t>(std::lround(f * 255.0));
          put(&byte, 1);
        }
      }
    }
    // The faces come after the vertices of all meshes and are numbered across them, so the second
    // mesh starts at kTerrainVertices. A quad stays one face of four corners, 1 + 4 * 4 = 17
    // bytes.
    for (std::int32_t first = 0; first < meshCount * kTerrainVertices; first += 4) {
      const std::uint8_t count = 4;
      const std::int32_t quad[4] = {first, first + 1, first + 2, first + 3};
      put(&count, 1);
      put(quad, sizeof quad);
    }
    // The size goes first, since FirstDifference would report unequal sizes as a difference at 0.
    ASSERT_EQ(ply.body.size(), expected.size());
    EXPECT_EQ(FirstDifference(std::vector<char>(ply.body.begin(), ply.body.end()),
                              std::vector<char>(expected.begin(), expected.end())),
              -1);
  }
}

// Checks the grey value of each pixel, for heights and for water levels. Blocks 0 and 1 hold the
// two ends of the 16-bit range the opposite way round in height and water, so a mix-up of the two
// fields shows at once.
TEST_F(GeodataExportCli, PngIsTheHeightmapInWorldMapOrientation) {
  // Two columns of blocks and a little of a third; the rest of the grid is not in the file.
  GeodataBytes bytes(20, 18);
  bytes.Flat(-32768, 32767).Flat(32767, -32768);
  for (int k = 2; k < 2 * kBlocksPerSide + 5; ++k)
    bytes.Flat(k - 300, k % 7);
  bytes.Complex();
  const std::string file = Write("20_18_conv.dat", bytes.Take());
  const GeodataInfo info = InspectGeodataFile(file);
  // Flats 0 to 2 * 256 + 4 and the complex block make 518, six of them in the third column.
  ASSERT_EQ(info.summary.storedBlocks, 2 * kBlocksPerSide + 6);

  for (const bool water : {false, true}) {
    SCOPED_TRACE(water ? "water" : "heights");
    std::vector<std::string> args = {file, "-o", Path("h.png")};
    if (water) args.push_back("--water");
    ASSERT_EQ(RunTool(kExport, args).status, 0);
    const std::optional<ReadPicture> png = ReadPng(Path("h.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, kBlocksPerSide);
    EXPECT_EQ(png->height, kBlocksPerSide);
    EXPECT_EQ(png->bitDepth, 16);
    EXPECT_EQ(png->colourType, PNG_COLOR_TYPE_GRAY);
    // Adding 32768 maps -32768 to 0 and 32767 to 65535. Grey16 takes the row first, so (1, 0) is
    // yIndex 1 of xIndex 0, which is block 1.
    EXPECT_EQ(png->Grey16(0, 0), water ? 65535u : 0u);
    EXPECT_EQ(png->Grey16(1, 0), water ? 0u : 65535u);
    int wrong = 0;
    for (int xIndex = 0; xIndex < kBlocksPerSide; ++xIndex) {
      for (int yIndex = 0; yIndex < kBlocksPerSide; ++yIndex) {
        const int k = xIndex * kBlocksPerSide + yIndex;
        const TBlockRecord& block = info.state->BlockGrid[k];
        // Block 258 has xIndex 1 and yIndex 2, so it sits in row 2, column 1. Its height 258 - 300
        // = -42 gives 32726, and its water level 258 % 7 = 6 gives 32774. Blocks past the stored
        // ones must be 0, whatever the grid holds for them.
        const unsigned expected =
            k < info.summary.storedBlocks
                ? static_cast<unsigned>((water ? block.WaterLevel : block.Height) + 32768)
                : 0;
        if (png->Grey16(yIndex, xIndex) != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The extension picks the format in either letter case, and --format wins over it. The first four
// bytes of the output show which writer ran. The relative names rely on the program running in the
// test's folder.
TEST_F(GeodataExportCli, FormatFromTheNameOrTheOption) {
  const std::string file = Write("good.dat", GeodataBytes().Flat(1, 0).Take());
  Write("-dash.dat", GeodataBytes().Flat(1, 0).Take());
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string magic;
  } cases[] = {
      {{file, "-o", "a.GLB"}, "a.GLB", "glTF"},
      {{"--output", "b.Png", file}, "b.Png", "\x89PNG"},
      {{file, "-o", "c.png", "--format", "PLY"}, "c.png", "ply\n"},
      {{file, "-o", "d.glb", "--format", "png"}, "d.glb", "\x89PNG"},
      {{"-o", "e.png", "--", "-dash.dat"}, "e.png", "\x89PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ToolRun run = RunTool(kExport, c.args);
    // A file of one block is exported without complaint, although geodata-info gives status 1 for
    // it.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(ReadBytes(Path(c.out)).substr(0, 4), c.magic);
  }
}

// Messages about odd content do not stop the export, while a wrong signature or a missing file
// writes nothing. Each case runs for all three formats, as the outcome must not depend on the
// writer.
TEST_F(GeodataExportCli, BadFilesGiveTheMessagesOfGeodataInfo) {
  const std::string noisy = Write("noisy.dat", GeodataBytes().Flat(1, 0).Word(0xFFFF).Take());
  const std::string bad = Write("bad.dat", std::vector<std::byte>(40));
  const std::string missing = Path("missing.dat");
  const struct {
    std::string file;
    int status;
    std::string err;
    bool written;
  } cases[] = {
      {noisy, 1, InfoMessagesText(InspectGeodataFile(noisy)), true},
      {bad, 2, bad + ": Uncorrect file signature ...\n", false},
      {missing, 2, "Cannot open file \"" + missing + "\". No such file or directory.\n", false},
  };
  // Pins the text itself, because the expected value above comes from the library. The header
  // takes 18 bytes and the flat block 6; the address is the one after the unknown word, 26 or
  // 0x1A.
  EXPECT_EQ(cases[0].err,
            "Messages:      1 (the viewer would close)\n  Unknown id ... FFFF adr:0000001A\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const char* out : {"out.glb", "out.ply", "out.png"}) {
      const ToolRun run = RunTool(kExport, {c.file, "-o", out});
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(std::filesystem::exists(Path(out)), c.written) << out;
      // The next case uses the same names, so a file left here would pass for its output.
      std::filesystem::remove(Path(out));
    }
  }
}

// Makes writes fail in two ways, by a size limit and by a folder that does not exist. The target
// is once an existing file and once a new one: the first must keep its content, the second must
// not appear.
TEST_F(GeodataExportCli, AnUnwritableOutGivesItsPathAndReasonAndLeavesNoPartialFile) {
  const std::string file = Sample();
  const std::string kept = Write("kept.glb", std::vector<std::byte>(3, std::byte{'x'}));
  // Every export of the sample is larger than 16 KB: the limit cuts each write part-way.
  const Output limited{"", 16 * 1024};
  for (const char* format : {"glb", "ply", "png"}) {
    SCOPED_TRACE(format);
    for (const std::string& out : {kept, Path("new.glb")}) {
      const ToolRun run = RunTool(kExport, {file, "-o", out, "--format", format}, limited);
      EXPECT_EQ(run.status, 3);
      EXPECT_EQ(run.err, "geodata-export: cannot write " + out + ": File too large\n");
    }
    const std::string noFolder = Path("no/out.glb");
    const ToolRun run = RunTool(kExport, {file, "-o", noFolder, "--format", format});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err,
              "geodata-export: cannot write " + noFolder + ": No such file or directory\n");
  }
  // The full listing also catches temporary files left behind under other names.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"22_16_conv.dat", "kept.glb"}));
  EXPECT_TRUE(ReadBytes(kept) == "xxx") << "kept was changed";
}

// Each case must end before anything is written. Among them, a.bin is refused even with --format
// ply, --mesh does not go with a PNG nor --water with a GLB, and the output may not be the input
// file.
TEST_F(GeodataExportCli, UsageErrorsGiveOneLineAndTheUsage) {
  const std::vector<std::byte> good = GeodataBytes().Flat(1, 0).Take();
  const std::string file = Write("good.dat", good);
  const std::vector<std::string> cases[] = {
      {},
      {file},
      {"-o", "a.glb"},
      {file, "-o", "a.obj"},
      {file, "-o", "noextension"},
      {file, "-o", "a.bin", "--format", "ply"},
      {file, "-o", "a.glb", "--format", "obj"},
      {file, "-o", "a.png", "--mesh", "water"},
      {file, "-o", "a.ply", "--mesh", "sky"},
      {file, "-o", "a.glb", "--water"},
      {file, "-o", "a.ply", "--bogus"},
      {file, "-o", file, "--format", "ply"},
  };
  const std::string usage = RunTool(kExport, {"--help"}).out;
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ToolRun run = RunTool(kExport, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // rfind with position 0 matches only at the start, so this is a test for the prefix.
    EXPECT_EQ(run.err.rfind("geodata-export: ", 0), 0u) << run.err;
    const std::size_t lineEnd = run.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_EQ(run.err.substr(lineEnd + 1), usage);
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"good.dat"});
  // The input must survive the case that names it as the output.
  EXPECT_EQ(ReadBytes(file), std::string(reinterpret_cast<const char*>(good.data()), good.size()));
}

TEST_F(GeodataExportCli, HelpTellsThePictureOrientationAndVersionTheVersion) {
  const ToolRun help = RunTool(kExport, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: geodata-export [OPTIONS] FILE"), std::string::npos);
  // The text is matched with its line break and indent, so wrapping the help differently fails
  // here.
  EXPECT_NE(help.out.find("row 0 is yIndex 0 and\n        column 0 is xIndex 0"),
            std::string::npos);
  const ToolRun version = RunTool(kExport, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("geodata-export ") + VARDOK_VERSION + "\n");
}

}  // namespace
