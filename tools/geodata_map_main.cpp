// geodata-map DIR|FILE... -o MAP.png [--px-per-block N] [--json]: one top-down picture of every
// region given, each at its header's region numbers.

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

#include "geodata/reader.h"
#include "tools/checked_write.h"
#include "tools/command_line.h"
#include "tools/diff_map.h"
#include "tools/output_check.h"
#include "tools/png_writer.h"
#include "tools/world_map.h"
#include "world/catalogue.h"

namespace {

constexpr int kSomeBroken = 1;
constexpr int kCannotWrite = 3;

constexpr const char* kFooter =
    "A folder stands for its *.dat files. Each region sits at its header's region numbers; a file\n"
    "whose header cannot be trusted sits at the numbers of its name (xx_yy_conv.dat) and is drawn\n"
    "red hatched, or is only listed. World x runs to the right and world y down. A grey border\n"
    "frames each region, a red one a region that is not ok; places without a file stay\n"
    "transparent. Of files with the same numbers, a readable one is drawn before a broken one,\n"
    "then one named as its header says, then the later path in byte order.\n"
    "--json prints one line per file: file, region, status (ok, misnamed, incomplete, messages,\n"
    "wrong_signature, unreadable), messages, first_message, blocks, trailing_bytes,\n"
    "drawn_instead, rect [x, y, w, h] in pixels.\n"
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
    "  3  MAP could not be written (it is left as it was)\n";

// Reads only to draw: messages were counted by the first pass.
class CountOnly final : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage&, bool) override { return false; }
};

// "what done/total" on stderr as work goes, when stderr is a terminal.
class Progress {
 public:
  Progress(const char* what, std::size_t total)
      : what_(what), total_(total), shown_(::isatty(STDERR_FILENO) == 1) {}
  ~Progress() {
    if (shown_) std::fprintf(stderr, "\r%s %zu/%zu\n", what_, total_, total_);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void Advance() {
    const std::size_t done = ++done_;
    if (shown_) std::fprintf(stderr, "\r%s %zu/%zu", what_, done, total_);
  }

 private:
  const char* what_;
  std::size_t total_;
  std::atomic<std::size_t> done_{0};
  bool shown_;
};

// Runs work(index, state) for 0 .. count-1 on every core, each thread with a block grid of its
// own.
void ForEachOnEveryCore(std::size_t count, Progress& progress,
                        const std::function<void(std::size_t, GeodataState&)>& work) {
  std::atomic<std::size_t> next{0};
  const unsigned threads =
      std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), unsigned(count)));
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      auto state = std::make_unique<GeodataState>();
      for (std::size_t i; (i = next++) < count;) {
        work(i, *state);
        progress.Advance();
      }
    });
  }
}

// Draws the entry's square into band, the row of squares it sits in.
void DrawSquare(Rgba8Picture& band, const MapLayout& layout, MapZoom zoom,
                const CatalogueEntry& entry, GeodataState& state) {
  const PixelRect square{SquareRect(layout, *entry.region).x, 0, layout.side, layout.side};
  if (Readable(entry.status)) {
    CountOnly events;
    const FileRead read = ReadGeodataFile(entry.path, state, events);
    DrawRegion(band, square, zoom, state, read.summary.storedBlocks);
  } else {
    DrawHatch(band, square);
  }
  DrawBorder(band, square, entry.status != FileStatus::Ok);
  DrawLabel(band, square.x + 2, square.y + 2, RegionLabel(*entry.region));
}

// The map as PNG bytes, drawn and encoded one row of squares at a time: while the threads draw
// a row into one band, the encoder compresses the row above from the other, so only two bands
// of the picture are ever in memory.
std::optional<std::string> DrawMap(const std::vector<CatalogueEntry>& entries,
                                   const MapLayout& layout, MapZoom zoom) {
  std::vector<std::vector<const CatalogueEntry*>> squareRows(std::size_t(layout.rows));
  std::size_t drawn = 0;
  for (const CatalogueEntry& entry : entries) {
    if (!Drawn(entry)) continue;
    squareRows[std::size_t(entry.region->y - layout.first.y)].push_back(&entry);
    ++drawn;
  }
  const MapLayout bandLayout{layout.first, layout.columns, 1, layout.side};
  std::array<Rgba8Picture, 2> bands{EmptyMap(bandLayout), EmptyMap(bandLayout)};
  RgbaPngEncoder encoder(layout.columns * layout.side, layout.rows * layout.side);
  std::future<void> encoding;
  Progress progress("draw", drawn);
  for (std::size_t row = 0; row < squareRows.size(); ++row) {
    // The encoder still reads the other band, never this one.
    Rgba8Picture& band = bands[row % 2];
    std::fill(band.bytes.begin(), band.bytes.end(), 0);
    const std::vector<const CatalogueEntry*>& squares = squareRows[row];
    ForEachOnEveryCore(squares.size(), progress, [&](std::size_t i, GeodataState& state) {
      DrawSquare(band, layout, zoom, *squares[i], state);
    });
    if (encoding.valid()) encoding.get();
    encoding = std::async(std::launch::async, [&encoder, &band] { encoder.AddRows(band.bytes); });
  }
  encoding.get();
  return encoder.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Draws one top-down map of the geodata regions given.", "geodata-map");
  app.footer(kFooter);
  std::vector<std::string> inputs;
  std::string out;
  std::string zoomText = "1";
  bool json = false;
  bool diff = false;
  app.add_option("DIR|FILE", inputs, "Folders of geodata files, or geodata files")
      ->required()
      ->type_name("");
  app.add_option("-o,--output", out, "The PNG to write")->required()->type_name("MAP.png");
  app.add_option("--px-per-block", zoomText, "Pixels per block: 1/4, 1/2, 1, 2 or 4")
      ->type_name("N");
  CLI::Option* jsonFlag =
      app.add_flag("--json", json, "Prints what was placed where, one line per file");
  app.add_flag("--diff", diff, "Draws what changed from the first DIR|FILE to the second")
      ->excludes(jsonFlag);
  app.final_callback([&] {
    if (!ParseMapZoom(zoomText)) {
      throw CLI::ValidationError("--px-per-block must be 1/4, 1/2, 1, 2 or 4: " + zoomText);
    }
  });
  if (const std::optional<int> done = ParseCommandLine(app, argc, argv, kCannotWrite)) return *done;
  const MapZoom zoom = *ParseMapZoom(zoomText);
  if (diff) return DrawChangesMap(app, inputs, out, zoom);

  // The folders are listed first, so that MAP.png can be checked against every file read.
  std::vector<std::string> paths;
  std::vector<std::string> listErrors;
  for (const std::string& input : inputs) {
    std::error_code notFolder;
    if (!std::filesystem::is_directory(input, notFolder)) {
      paths.push_back(input);
      continue;
    }
    std::error_code error;
    const std::vector<std::string> listed = ListGeodataFiles(input, error);
    if (error) listErrors.push_back("cannot list " + input + ": " + error.message());
    if (!error && listed.empty())
      std::fprintf(stderr, "geodata-map: no geodata files in %s\n", input.c_str());
    paths.insert(paths.end(), listed.begin(), listed.end());
  }
  if (const std::string clash = OutputClash("MAP.png", out, {".png"}, paths); !clash.empty())
    return ReportUsageError(app, clash);
  for (const std::string& error : listErrors)
    std::fprintf(stderr, "geodata-map: %s\n", error.c_str());

  std::vector<CatalogueEntry> entries(paths.size());
  {
    Progress progress("read", paths.size());
    ForEachOnEveryCore(paths.size(), progress, [&](std::size_t i, GeodataState& state) {
      entries[i] = CheckGeodataFile(paths[i], state);
    });
  }
  for (const Duplicates& duplicates : PlaceEntries(entries))
    std::fprintf(stderr, "geodata-map: %s\n", DuplicatesWarning(duplicates).c_str());

  const MapLayout layout = LayOutMap(entries, zoom);
  std::optional<std::string> png;
  if (layout.rows > 0) png = DrawMap(entries, layout, zoom);

  int status = CatalogueExitStatus(entries);
  if (!listErrors.empty()) status = std::max(status, kSomeBroken);
  for (const CatalogueEntry& entry : entries) {
    if (!Drawn(entry)) {
      std::fprintf(stderr, "geodata-map: %s: %s, not drawn\n", entry.path.c_str(),
                   std::string(StatusName(entry.status)).c_str());
    }
    if (json) {
      std::optional<PixelRect> rect;
      if (Drawn(entry)) rect = SquareRect(layout, *entry.region);
      const std::string line = MapJsonLine(entry, rect) + "\n";
      if (const int error = WriteAll(STDOUT_FILENO, line); error != 0) {
        ReportCannotWrite("geodata-map", "standard output", error);
        return kCannotWrite;
      }
    }
  }

  if (layout.rows > 0) {
    if (const int error = png ? ReplaceFile(out.c_str(), *png) : ENOMEM; error != 0) {
      ReportCannotWrite("geodata-map", out, error);
      return kCannotWrite;
    }
  } else {
    std::fprintf(stderr, "geodata-map: no region to draw; %s not written\n", out.c_str());
  }
  if (json) {
    if (const int error = CloseStandardOutput(); error != 0) {
      ReportCannotWrite("geodata-map", "standard output", error);
      return kCannotWrite;
    }
  }
  return status;
}
