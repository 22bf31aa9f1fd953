// geodata-map DIR|FILE... -o MAP.png [--px-per-block N] [--json] [--no-marks]: one top-down
// picture of every region given, each at its header's region numbers; or with --tiles OUTDIR, a
// folder of tiles and a page for the browser.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "geodata/quiet_reader_events.h"
#include "geodata/reader.h"
#include "tools/banded_map.h"
#include "tools/checked_write.h"
#include "tools/command_line.h"
#include "tools/diff_map.h"
#include "tools/every_core.h"
#include "tools/output_check.h"
#include "tools/png_writer.h"
#include "tools/tile_folder.h"
#include "tools/world_map.h"
#include "world/catalogue.h"
#include "world/file_identity.h"

namespace {

// The least status once a folder could not be listed. main takes the larger of this and the
// catalogue's status, so 0 becomes 1 while 2 stays 2.
constexpr int kSomeBroken = 1;
constexpr int kCannotWrite = 3;

constexpr const char* kFooter =
    "A folder stands for its *.dat files (.dat in any case); a file given twice, under any name,\n"
    "is one. Each region sits at its header's region numbers; a file whose header cannot be\n"
    "trusted sits at the numbers of its name (xx_yy_conv.dat) and is drawn red hatched, or is\n"
    "only listed. World x runs to the right and world y down. A grey border frames each region, a\n"
    "red one a region that is not ok; places without a file stay transparent. Of files with the\n"
    "same numbers, a readable one is drawn before a broken one, then one named as its header\n"
    "says, then the later path in byte order.\n"
    "--json prints one line per file: file, region, status (ok, misnamed, incomplete, messages,\n"
    "wrong_signature, unreadable), messages, first_message, blocks, trailing_bytes,\n"
    "drawn_instead, rect [x, y, w, h] in pixels. --no-marks draws the terrain alone.\n"
    "--tiles OUTDIR writes tiles of the terrain, index.html and the world's data instead; OUTDIR\n"
    "must be new, empty or such a folder, which is brought up to date (--force: redrawn).\n"
    "--diff OLD NEW (two files or two folders, paired as geodata-diff pairs them) draws NEW in\n"
    "grey and each changed block in the colour of its change: height lower blue, higher red, up\n"
    "to the bound in the legend; kind or bytes magenta, water cyan, missing yellow. Squares added\n"
    "are framed green, removed dashed orange, unreadable red. It exits as geodata-diff does:\n"
    "0 no difference, 1 some difference, 2 trouble or a usage error; 3 as below.\n"
    "\n"
    "Exit status:\n"
    "  0  every file ok and drawn\n"
    "  1  some file not ok or not drawn (or a folder could not be listed)\n"
    "  2  nothing was readable, or a usage error\n"
    "  3  MAP could not be written (it is left as it was), or standard output could not\n"
    "     be written\n";

// Draws the entry's square into band, the row of squares it sits in.
void DrawSquare(Rgba8Picture& band, const MapLayout& layout, MapZoom zoom, bool marks,
                const CatalogueEntry& entry, GeodataState& state) {
  // The band holds a single row of squares, so y is 0 here, while x is still the square's place
  // across the whole map.
  const PixelRect square{SquareRect(layout, *entry.region).x, 0, layout.side, layout.side};
  if (Readable(entry.status)) {
    // The catalogue pass kept only the entry, not the blocks, so the file is read a second time
    // here. The state is reused from square to square, and storedBlocks goes along to say how much
    // of it belongs to this file.
    QuietReaderEvents events;
    const FileRead read = ReadGeodataFile(entry.path, state, events);
    DrawRegion(band, square, zoom, state, read.summary.storedBlocks);
  } else if (marks) {
    DrawHatch(band, square);
  }
  // Border and label come after the terrain or hatching so that they lie on top of it. With marks
  // off, an unreadable entry leaves its square untouched.
  if (!marks) return;
  DrawBorder(band, square, entry.status != FileStatus::Ok);
  DrawLabel(band, square.x + 2, square.y + 2, RegionLabel(*entry.region));
}

// The map as PNG bytes, drawn and encoded one row of squares at a time.
std::optional<std::string> DrawMap(const std::vector<CatalogueEntry>& entries,
                                   const MapLayout& layout, MapZoom zoom, bool marks) {
  // Element r lists the squares of map row r: with first.y 18, a region with y 20 goes to row 2.
  // The pointers lead into entries, which must not be resized or reordered until the drawing is
  // done.
  std::vector<std::vector<const CatalogueEntry*>> squareRows(std::size_t(layout.rows));
  std::size_t drawn = 0;
  for (const CatalogueEntry& entry : entries) {
    // This test comes before the region is used: the row is taken from entry.region, which is an
    // optional.
    if (!Drawn(entry)) continue;
    squareRows[std::size_t(entry.region->y - layout.first.y)].push_back(&entry);
    ++drawn;
  }
  // These counts tell DrawInBands how many squares each row has, and its callback gets back a row
  // and an index i into that row of squareRows. Both lists therefore have to keep the same order.
  std::vector<std::size_t> squaresInRow;
  for (const auto& row : squareRows)
    squaresInRow.push_back(row.size());
  Progress progress("draw", drawn);
  return DrawInBands<GeodataState>(
      layout, squaresInRow, progress,
      [&](Rgba8Picture& band, std::size_t row, std::size_t i, GeodataState& state) {
        DrawSquare(band, layout, zoom, marks, *squareRows[row][i], state);
      });
}

}  // namespace

// Each readable region that is drawn is read twice: once to catalogue it, which settles placing
// and layout, and once to draw it into its band. In between, main keeps only the small entries,
// not the regions' blocks.
int main(int argc, char** argv) {
  CLI::App app("Draws one top-down map of the geodata regions given.", "geodata-map");
  app.footer(kFooter);
  std::vector<std::string> inputs;
  std::string out;
  // Kept as text because values such as 1/4 are not plain numbers. The final callback checks it,
  // and it is parsed again after that.
  std::string zoomText = "1";
  bool json = false;
  bool noMarks = false;
  std::string tiles;
  bool force = false;
  bool diff = false;
  app.add_option("DIR|FILE", inputs, "Folders of geodata files, or geodata files")
      ->required()
      ->type_name("");
  CLI::Option* output =
      app.add_option("-o,--output", out, "The PNG to write")->type_name("MAP.png");
  CLI::Option* zoomOption =
      app.add_option("--px-per-block", zoomText, "Pixels per block: 1/4, 1/2, 1, 2 or 4")
          ->type_name("N");
  CLI::Option* jsonFlag =
      app.add_flag("--json", json, "Prints what was placed where, one line per file");
  CLI::Option* noMarksFlag = app.add_flag(
      "--no-marks", noMarks, "Draws the terrain alone: no borders, labels or hatching");
  CLI::Option* tilesOption =
      app.add_option("--tiles", tiles, "Writes or brings up to date a map folder for the browser")
          ->type_name("OUTDIR")
          ->excludes(output, zoomOption, jsonFlag);
  app.add_flag("--force", force, "With --tiles: redraws every tile")->needs(tilesOption);
  output->excludes(tilesOption);
  app.add_flag("--diff", diff, "Draws what changed from the first DIR|FILE to the second")
      ->excludes(jsonFlag, tilesOption, noMarksFlag);
  // Runs inside the parse, so what it throws takes the same way as CLI11's own usage errors. As
  // --diff excludes --tiles, the first test also makes --diff ask for -o.
  app.final_callback([&] {
    if (out.empty() && tiles.empty()) throw CLI::RequiredError("-o or --tiles");
    if (!ParseMapZoom(zoomText)) {
      throw CLI::ValidationError("--px-per-block must be 1/4, 1/2, 1, 2 or 4: " + zoomText);
    }
  });
  if (const std::optional<int> done = ParseCommandLine(app, argc, argv, kCannotWrite)) return *done;

  // The final callback has already refused text that does not parse, so the optional holds a value
  // here.
  const MapZoom zoom = *ParseMapZoom(zoomText);
  // Branches off before the listing below, which would merge both sides into one list and lose
  // which file is old and which is new.
  if (diff) return DrawChangesMap(app, inputs, out, zoom);

  // The folders are listed first, so that MAP.png can be checked against every file read.
  std::vector<std::string> paths;
  // Collected rather than printed at once, because the tile folder takes them over as a list, and
  // a refused MAP.png is reported without them.
  std::vector<std::string> listErrors;
  for (const std::string& input : inputs) {
    // A path that cannot be looked at also counts as no folder. It goes on as a file, and its
    // trouble shows when it is read.
    std::error_code notFolder;
    if (!std::filesystem::is_directory(input, notFolder)) {
      paths.push_back(input);
      continue;
    }
    std::error_code error;
    const std::vector<std::string> listed = ListGeodataFiles(input, error);
    if (error) listErrors.push_back("cannot list " + input + ": " + error.message());
    // An empty folder brings only this notice. Unlike a listing error, it does not raise the exit
    // status by itself.
    if (!error && listed.empty())
      std::fprintf(stderr, "geodata-map: no geodata files in %s\n", input.c_str());
    // Done after an error too, so that whatever the listing did return is still mapped.
    paths.insert(paths.end(), listed.begin(), listed.end());
  }
  // A file named twice (by its folder and itself, or under two names) is one entry.
  paths = OnePathPerFile(std::move(paths));
  if (!tiles.empty()) return WriteTileFolder(app, paths, listErrors, tiles, force);
  if (const std::string clash = OutputClash("MAP.png", out, {".png"}, paths); !clash.empty())
    return ReportUsageError(app, clash);
  for (const std::string& error : listErrors)
    std::fprintf(stderr, "geodata-map: %s\n", error.c_str());

  // Sized before the workers start: each call writes only its own element i, so no lock is needed,
  // and the entries keep the order of paths whichever file finishes first.
  std::vector<CatalogueEntry> entries(paths.size());
  {
    Progress progress("read", paths.size());
    ForEachOnEveryCore<GeodataState>(paths.size(), progress,
                                     [&](std::size_t i, GeodataState& state) {
                                       entries[i] = CheckGeodataFile(paths[i], state);
                                     });
  }
  // Has to wait until every file is read, since files that claim the same region numbers can only
  // be settled against each other. The layout and the Drawn tests below rely on the outcome.
  for (const Duplicates& duplicates : PlaceEntries(entries))
    std::fprintf(stderr, "geodata-map: %s\n", DuplicatesWarning(duplicates).c_str());

  const MapLayout layout = LayOutMap(entries, zoom);
  std::optional<std::string> png;
  // png can be empty for two reasons: there was nothing to draw, or the drawing failed. The test
  // of layout.rows further down tells them apart.
  if (layout.rows > 0) png = DrawMap(entries, layout, zoom, !noMarks);

  int status = CatalogueExitStatus(entries);
  if (!listErrors.empty()) status = std::max(status, kSomeBroken);
  // The map does not depend on standard output: once that fails, the JSON stops and the map is
  // still written.
  int outputError = 0;
  for (const CatalogueEntry& entry : entries) {
    if (!Drawn(entry)) {
      std::fprintf(stderr, "geodata-map: %s: %s, not drawn\n", entry.path.c_str(),
                   std::string(StatusName(entry.status)).c_str());
    }
    if (json && outputError == 0) {
      std::optional<PixelRect> rect;
      // A file that is not drawn still gets its JSON line, but with no rectangle.
      if (Drawn(entry)) rect = SquareRect(layout, *entry.region);
      outputError = WriteAll(STDOUT_FILENO, MapJsonLine(entry, rect) + "\n");
    }
  }
  // Closing can bring up a write error that the writes themselves did not report, so it is checked
  // before the status is settled.
  if (json && outputError == 0) outputError = CloseStandardOutput();
  if (outputError != 0) {
    ReportCannotWrite("geodata-map", "standard output", outputError);
    // Assigned, not compared: a failed write outranks whatever the files themselves earned, here
    // and for the map below.
    status = kCannotWrite;
  }

  if (layout.rows > 0) {
    // Rows to draw but no PNG means that the drawing failed. This is reported as ENOMEM, and
    // ReplaceFile is not called, so an earlier map stays in place.
    if (const int error = png ? ReplaceFile(out.c_str(), *png) : ENOMEM; error != 0) {
      ReportCannotWrite("geodata-map", out, error);
      status = kCannotWrite;
    }
  } else {
    std::fprintf(stderr, "geodata-map: no region to draw; %s not written\n", out.c_str());
  }
  return status;
}
