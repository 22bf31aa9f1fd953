// geodata-export FILE -o OUT [--format glb|ply|png] [--mesh ground|water] [--water]: a geodata
// file as a glTF scene, a PLY mesh or a PNG heightmap.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/checked_write.h"
#include "tools/command_line.h"
#include "tools/export_glb.h"
#include "tools/export_heightmap.h"
#include "tools/export_ply.h"
#include "tools/geodata_info.h"
#include "tools/output_check.h"
#include "tools/png_writer.h"

namespace {

// Must stay equal to the 2 that InfoExitStatus returns, because main compares the two.
constexpr int kUnreadable = 2;
constexpr int kCannotWrite = 3;

constexpr const char* kFooter =
    "OUT must end in .glb, .ply or .png (any case); the format is taken from its extension\n"
    "unless --format (any case) gives it.\n"
    "  .glb  glTF 2.0 binary: meshes `water` and `ground` as the viewer draws them, y up, every\n"
    "        vertex at (world x, height, world y); the root node's extras hold the region.\n"
    "  .ply  binary little-endian PLY in the viewer's scene coordinates (region-centred, z up):\n"
    "        both meshes, water first, unless --mesh picks one; a face is one of the viewer's\n"
    "        quads.\n"
    "  .png  16-bit greyscale heightmap, 256 x 256, one pixel a block: row 0 is yIndex 0 and\n"
    "        column 0 is xIndex 0, as on the world map; value = height + 32768 (the water level\n"
    "        with --water); blocks the file does not hold are 0.\n"
    "\n"
    "Exit status:\n"
    "  0  exported\n"
    "  1  exported but the file raised messages (listed on stderr as geodata-info lists them)\n"
    "  2  FILE unreadable, wrong signature or a usage error (nothing is written)\n"
    "  3  OUT could not be written (it is left as it was)\n";

// "glb" for "x.GLB": the extension in lower case, without its dot.
std::string FormatOfName(const std::string& path) {
  // The extension is the part from the last dot: "a.b.GLB" gives ".GLB". A name without a dot
  // gives an empty string, which is returned as it is, since substr(1) on it would throw.
  std::string extension = std::filesystem::path(path).extension().string();
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes outside ASCII.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension.empty() ? extension : extension.substr(1);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Exports a geodata file as a glTF scene, a PLY mesh or a PNG heightmap.",
               "geodata-export");
  app.footer(kFooter);
  std::string file;
  std::string out;
  std::string format;
  std::string mesh;
  bool water = false;
  app.add_option("FILE", file, "The geodata file")->required()->type_name("");
  app.add_option("-o,--output", out, "The file to write")->required()->type_name("OUT");
  // The transform replaces what was typed with the spelling of the list, so "GLB" becomes "glb"
  // and the exact comparisons further down work.
  CLI::Option* formatOption =
      app.add_option("--format", format, "Overrides OUT's extension")
          ->transform(CLI::IsMember({"glb", "ply", "png"}, CLI::ignore_case).description(""))
          ->type_name("glb|ply|png");
  CLI::Option* meshOption = app.add_option("--mesh", mesh, "PLY: only this mesh")
                                ->check(CLI::IsMember({"ground", "water"}).description(""))
                                ->type_name("ground|water");
  CLI::Option* waterFlag =
      app.add_flag("--water", water, "PNG: the water levels instead of the heights");
  // Runs once the options are parsed, since these rules involve several of them together. A throw
  // ends the parse as a usage error before FILE is read.
  app.final_callback([&] {
    if (const std::string clash = OutputClash("OUT", out, {".glb", ".ply", ".png"}, {file});
        !clash.empty()) {
      throw CLI::ValidationError(clash);
    }
    // Has to come before the two checks below, which compare the format: for "map.PNG" without
    // --format it becomes "png", and --water is accepted.
    if (!formatOption->count()) format = FormatOfName(out);
    if (meshOption->count() && format != "ply") {
      throw CLI::ValidationError("--mesh is for a .ply export only");
    }
    if (waterFlag->count() && format != "png") {
      throw CLI::ValidationError("--water is for a .png export only");
    }
  });
  if (const std::optional<int> done = ParseCommandLine(app, argc, argv, kCannotWrite)) return *done;

  const GeodataInfo info = InspectGeodataFile(file);
  const int status = InfoExitStatus(info);
  // A read that failed part-way has this status too, so a partly read grid is not exported.
  if (status == kUnreadable) {
    std::fprintf(stderr, "%s\n", InfoErrorLine(info).c_str());
    return kUnreadable;
  }
  // The status is 1 here: the messages are listed, the export still goes ahead and the 1 is
  // returned at the end.
  if (status != 0) std::fputs(InfoMessagesText(info).c_str(), stderr);

  // Refers to the grid owned by info, so info has to live until the bytes are made.
  const GeodataState& state = *info.state;
  int error = 0;
  if (format == "png") {
    error = WritePng(out.c_str(), HeightmapPicture(state, info.summary.storedBlocks, water));
  } else {
    // An empty mesh means that --mesh was not given. The option accepts two words, so what is
    // neither empty nor "water" is "ground".
    const PlyMeshes plyMeshes = mesh.empty()      ? PlyMeshes::Both
                                : mesh == "water" ? PlyMeshes::Water
                                                  : PlyMeshes::Ground;
    error =
        ReplaceFile(out.c_str(), format == "glb" ? GlbBytes(state) : PlyBytes(state, plyMeshes));
  }
  // A failed write takes precedence over the status of the read, even when that was 1.
  if (error != 0) {
    ReportCannotWrite("geodata-export", out, error);
    return kCannotWrite;
  }
  return status;
}
