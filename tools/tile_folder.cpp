/*
 * Brings a folder of map tiles up to date with a list of geodata files, redrawing only what
 * changed where the last run can be reused. WriteTileFolder loads the manifest in the folder,
 * takes unchanged files from it and reads the others, then compares block hashes square by square.
 * Changed squares are drawn at the top level, and each lower level is halved from its children on
 * disk, so the levels must run in order. The workers share a WriteErrors, which keeps the first
 * failure and ends the run after the current level. The full manifest comes last, so it describes
 * tiles already written.
 */
#include "tools/tile_folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "geodata/quiet_reader_events.h"
#include "tools/checked_write.h"
#include "tools/command_line.h"
#include "tools/every_core.h"
#include "tools/map_page.h"
#include "tools/map_tiles.h"
#include "tools/world_map.h"
#include "world/file_identity.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Exit statuses of WriteTileFolder: the first is a minimum when listing the paths gave errors, the
// second means a write failed.
constexpr int kSomeBroken = 1;
constexpr int kCannotWrite = 3;
// What shapes the tiles and the region data: a folder drawn with other options is redrawn whole.
constexpr char kOptions[] = "terrain, region data 1";
constexpr char kWorldScript[] = "world.js";

using Square = std::pair<int, int>;

// Pairs the result of checking a file with the hash of its blocks, so that a later run can use
// both without opening the file. The hash stays 0 when the file is not readable.
struct KnownFile {
  CatalogueEntry entry;
  std::uint64_t hash = 0;  // BlocksHash of a readable file
};

// What the folder held after the last run.
struct Manifest {
  std::string options;
  std::map<std::string, KnownFile> files;   // by path
  std::map<Square, std::uint64_t> squares;  // the squares with terrain: the hash of their blocks
  std::set<TileKey> tiles;
};

std::string TileName(const TileKey& tile) {
  return std::to_string(tile.z) + "/" + std::to_string(tile.x) + "/" + std::to_string(tile.y);
}

std::optional<TileKey> ParseTileName(const std::string& name) {
  TileKey tile;
  char end = 0;
  // The extra %c catches text after the last number: "5/1/2" converts three values and is
  // accepted, "5/1/2x" converts four and is refused.
  if (std::sscanf(name.c_str(), "%d/%d/%d%c", &tile.z, &tile.x, &tile.y, &end) != 3)
    return std::nullopt;
  return tile;
}

std::string DataPath(Square square) {
  return "data/" + RegionLabel({square.first, square.second}) + ".js";
}

// The entry must have an identity, as it is dereferenced unchecked; WriteTileFolder leaves out
// entries without one. Keys and array order must match FileFromJson, and a change to them makes
// existing manifests unreadable.
json FileJson(const KnownFile& file) {
  const CatalogueEntry& e = file.entry;
  const FileIdentity& id = *e.identity;
  json header = nullptr;
  if (e.headerRegion) header = {e.headerRegion->x, e.headerRegion->y};
  return {{"path", e.path},
          {"identity", {id.device, id.inode, id.size, id.modifiedNs, id.changedNs}},
          {"hash", file.hash},
          {"status", int(e.status)},
          {"header_region", header},
          {"messages", e.messages},
          {"first_message", e.firstMessage},
          {"findings", e.findings},
          {"blocks", e.storedBlocks},
          {"trailing_bytes", e.trailingBytes}};
}

// Missing keys and wrong types throw a json::exception, which ParseManifest catches. The entry's
// region is not stored, so PlaceEntries has to run over restored entries just as over freshly
// checked ones.
KnownFile FileFromJson(const json& j) {
  KnownFile file;
  CatalogueEntry& e = file.entry;
  e.path = j.at("path").get<std::string>();
  const json& id = j.at("identity");
  e.identity =
      FileIdentity{id.at(0).get<unsigned long long>(), id.at(1).get<unsigned long long>(),
                   id.at(2).get<long long>(), id.at(3).get<long long>(), id.at(4).get<long long>()};
  file.hash = j.at("hash").get<std::uint64_t>();
  e.status = FileStatus(j.at("status").get<int>());
  if (const json& header = j.at("header_region"); !header.is_null())
    e.headerRegion = RegionNumbers{header.at(0).get<int>(), header.at(1).get<int>()};
  e.messages = j.at("messages").get<std::uint64_t>();
  e.firstMessage = j.at("first_message").get<std::string>();
  e.findings = j.at("findings").get<std::vector<std::string>>();
  e.storedBlocks = j.at("blocks").get<int>();
  e.trailingBytes = j.at("trailing_bytes").get<std::uint64_t>();
  return file;
}

std::string ManifestText(const std::vector<KnownFile>& files,
                         const std::map<Square, std::uint64_t>& squares,
                         const std::set<TileKey>& tiles) {
  json manifest = {{"tool", "geodata-map --tiles"},
                   {"options", kOptions},
                   {"files", json::array()},
                   {"squares", json::array()},
                   {"tiles", json::array()}};
  for (const KnownFile& file : files)
    manifest["files"].push_back(FileJson(file));
  for (const auto& [square, hash] : squares)
    manifest["squares"].push_back({square.first, square.second, hash});
  for (const TileKey& tile : tiles)
    manifest["tiles"].push_back(TileName(tile));
  // The replace handler matters for paths that are not valid UTF-8: dump would otherwise throw.
  // Such a path is stored altered, so the next run does not find it and reads the file again.
  return manifest.dump(0, ' ', false, json::error_handler_t::replace) + "\n";
}

// All or nothing: one malformed entry discards the whole manifest, and LookAtOutDir then refuses
// the folder instead of treating it as new.
std::optional<Manifest> ParseManifest(const std::string& text) {
  try {
    const json j = json::parse(text);
    // Keeps the tool from taking over a folder whose manifest belongs to something else.
    if (j.at("tool") != "geodata-map --tiles") return std::nullopt;
    Manifest manifest;
    manifest.options = j.at("options").get<std::string>();
    for (const json& file : j.at("files")) {
      KnownFile known = FileFromJson(file);
      manifest.files.emplace(known.entry.path, std::move(known));
    }
    for (const json& square : j.at("squares"))
      manifest.squares[{square.at(0).get<int>(), square.at(1).get<int>()}] =
          square.at(2).get<std::uint64_t>();
    for (const json& name : j.at("tiles")) {
      const std::optional<TileKey> tile = ParseTileName(name.get<std::string>());
      if (!tile) return std::nullopt;
      manifest.tiles.insert(*tile);
    }
    return manifest;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// A file that cannot be opened reads as an empty string. WritePage relies on this, both to notice
// a missing source and to see that a target has yet to be written.
std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The manifest of outDir, none for a new or empty folder, or why the folder may not be written.
std::variant<std::optional<Manifest>, std::string> LookAtOutDir(const std::string& outDir) {
  std::error_code error;
  const fs::file_status status = fs::status(outDir, error);
  if (status.type() == fs::file_type::not_found) return std::optional<Manifest>();
  if (status.type() != fs::file_type::directory) return "OUTDIR " + outDir + " is not a folder";
  if (fs::exists(fs::path(outDir) / kManifestName, error)) {
    std::optional<Manifest> manifest = ParseManifest(ReadText(fs::path(outDir) / kManifestName));
    if (!manifest)
      return "OUTDIR " + outDir + " holds a " + kManifestName + " this tool cannot read";
    return manifest;
  }
  // A folder that cannot be listed is refused like one with foreign files, so nothing is mixed
  // into contents the tool does not know.
  if (fs::is_empty(outDir, error) && !error) return std::optional<Manifest>();
  return "OUTDIR " + outDir + " is neither empty nor a map folder made by geodata-map --tiles";
}

// Writes bytes to outDir/relative through a temporary file renamed over it: 0, or the errno.
int WriteInto(const std::string& outDir, const std::string& relative, std::string_view bytes) {
  const fs::path path = fs::path(outDir) / relative;
  std::error_code error;
  // Tiles and region data lie in subfolders that may not exist yet; folders already there are not
  // an error.
  fs::create_directories(path.parent_path(), error);
  if (error) return error.value();
  return ReplaceFile(path.c_str(), bytes);
}

std::optional<std::string> EncodeTile(const Rgba8Picture& tile) {
  RgbaPngEncoder encoder(tile.width, tile.height);
  encoder.AddRows(tile.bytes);
  return encoder.Finish();
}

// The first write that failed, from any thread.
class WriteErrors {
 public:
  // Needs a nonzero error, since 0 stands for no failure so far. Later failures are dropped, so
  // the report names the first one noted.
  void Note(const std::string& what, int error) {
    const std::lock_guard lock(mutex_);
    if (error_ == 0) error_ = error, what_ = what;
  }
  bool Failed() const {
    const std::lock_guard lock(mutex_);
    return error_ != 0;
  }
  // Takes no lock, so call it when no worker can still note an error, as WriteTileFolder does
  // between its parallel passes.
  int Report(const std::string& outDir) const {
    if (error_ == 0) return 0;
    ReportCannotWrite("geodata-map", (fs::path(outDir) / what_).string(), error_);
    return kCannotWrite;
  }
  void Write(const std::string& outDir, const std::string& relative,
             const std::optional<std::string>& bytes) {
    // Absent bytes mean that EncodeTile ran out of memory, so they are noted as ENOMEM and nothing
    // is written.
    if (const int error = bytes ? WriteInto(outDir, relative, *bytes) : ENOMEM; error != 0)
      Note(relative, error);
  }

 private:
  mutable std::mutex mutex_;
  int error_ = 0;
  std::string what_;
};

// The page and Leaflet, written where they differ from what the folder holds.
void WritePage(const std::string& outDir, WriteErrors& errors) {
  std::vector<std::pair<std::string, std::string>> files = MapPageFiles();
  for (const auto& [from, to] : LeafletFiles())
    files.emplace_back(to, ReadText(from));
  for (const auto& [relative, bytes] : files) {
    // An empty file here means its source could not be read. It is noted and the loop goes on, so
    // the remaining files are still brought up to date.
    if (bytes.empty()) {
      errors.Note(relative, ENOENT);
      continue;
    }
    if (ReadText(fs::path(outDir) / relative) != bytes) errors.Write(outDir, relative, bytes);
  }
}

// The page's script of the world: the box around the placed squares, the squares with terrain
// (and so a tile and region data), and every file as --json prints it.
std::string WorldScript(const std::vector<CatalogueEntry>& entries,
                        const std::map<Square, std::uint64_t>& squares) {
  const MapLayout layout = LayOutMap(entries, MapZoom{});
  json box = nullptr;
  // Both corners are included: a first column of 10 with 3 columns ends at 12. With nothing placed
  // the box stays null.
  if (layout.rows > 0)
    box = {layout.first.x, layout.first.y, layout.first.x + layout.columns - 1,
           layout.first.y + layout.rows - 1};
  json terrain = json::array();
  for (const auto& [square, hash] : squares)
    terrain.push_back({square.first, square.second});
  std::string text = "var vardokWorld = {\"box\":" + box.dump() + ",\"terrain\":" + terrain.dump() +
                     ",\"files\":[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::optional<PixelRect> rect;
    // The region is dereferenced only for drawn entries; for the others MapJsonLine gets no
    // rectangle.
    if (Drawn(entries[i])) rect = SquareRect(layout, *entries[i].region);
    text += MapJsonLine(entries[i], rect) + (i + 1 < entries.size() ? ",\n" : "\n");
  }
  return text + "]};\n";
}

// Draws the square's region into its top-level tile and writes it with the region's data.
void DrawTopTile(const std::string& outDir, Square square, const CatalogueEntry& entry,
                 GeodataState& state, WriteErrors& errors) {
  QuietReaderEvents events;
  // The file is read again because the checking pass keeps only its entry and hash; the state is
  // the worker's own and is reused from file to file.
  const FileRead read = ReadGeodataFile(entry.path, state, events);
  const RegionNumbers region{square.first, square.second};
  // Starts with zero in every byte, which is fully transparent, so whatever DrawRegion leaves
  // untouched does not show.
  Rgba8Picture tile{kTileSide, kTileSide,
                    std::vector<std::uint8_t>(std::size_t(kTileSide) * kTileSide * 4, 0)};
  DrawRegion(tile, {0, 0, kTileSide, kTileSide}, MapZoom{}, state, read.summary.storedBlocks);
  errors.Write(outDir, TilePath(TileOver(region, kTopLevel)), EncodeTile(tile));
  errors.Write(outDir, DataPath(square),
               RegionDataScript(region, state, read.summary.storedBlocks));
}

// A lower level's tile from its children on disk; whether it shows anything and was written.
bool HalveFromDisk(const std::string& outDir, const TileKey& tile, const std::set<TileKey>& present,
                   WriteErrors& errors) {
  std::array<std::optional<Rgba8Picture>, 4> children;
  std::array<const Rgba8Picture*, 4> pointers{};
  for (int c = 0; c < 4; ++c) {
    // Children run left to right, then top to bottom: tile (3, 5) has (6, 10), (7, 10), (6, 11)
    // and (7, 11) one level up.
    const TileKey child{tile.z + 1, 2 * tile.x + c % 2, 2 * tile.y + c / 2};
    // The set decides, not the disk: tiles of removed squares are deleted only after all levels
    // are done, so a stale file may still lie there.
    if (!present.contains(child)) continue;
    children[c] = ReadRgbaPng((fs::path(outDir) / TilePath(child)).string());
    // A child that cannot be read or has another size leaves its pointer null, the same as an
    // absent one.
    if (children[c] && children[c]->width == kTileSide && children[c]->height == kTileSide)
      pointers[c] = &*children[c];
  }
  const Rgba8Picture halved = HalveTiles(pointers);
  // A blank tile is not written. The caller takes it out of the present set, and a file left from
  // an earlier run is removed at the end.
  if (Blank(halved)) return false;
  errors.Write(outDir, TilePath(tile), EncodeTile(halved));
  return true;
}

}  // namespace

// Returns the exit status. A refused folder or a failed write ends the run early; broken input
// files do not, they only affect the status and the messages.
int WriteTileFolder(const CLI::App& app, const std::vector<std::string>& paths,
                    const std::vector<std::string>& listErrors, const std::string& outDir,
                    bool force) {
  auto looked = LookAtOutDir(outDir);
  if (const std::string* refusal = std::get_if<std::string>(&looked))
    return ReportUsageError(app, *refusal);
  const std::optional<Manifest> old = std::get<std::optional<Manifest>>(std::move(looked));
  // What was drawn before counts only when drawn with these options.
  const bool reuse = old && !force && old->options == kOptions;
  for (const std::string& error : listErrors)
    std::fprintf(stderr, "geodata-map: %s\n", error.c_str());

  WriteErrors errors;
  // A folder this run starts holds a manifest before anything else, so that a run cut short
  // leaves a folder the next run takes up.
  if (!old) errors.Write(outDir, kManifestName, ManifestText({}, {}, {}));
  if (const int status = errors.Report(outDir); status != 0) return status;

  // The files: those whose identity is as recorded are taken from the manifest, unread.
  std::vector<KnownFile> files(paths.size());
  {
    Progress progress("read", paths.size());
    // Each call writes only files[i] of a vector sized beforehand and reads the old manifest, so
    // the workers need no lock.
    ForEachOnEveryCore<GeodataState>(
        paths.size(), progress, [&](std::size_t i, GeodataState& state) {
          if (reuse) {
            const auto known = old->files.find(paths[i]);
            if (known != old->files.end() && IdentityOf(paths[i]) == known->second.entry.identity) {
              files[i] = known->second;
              return;
            }
          }
          files[i].entry = CheckGeodataFile(paths[i], state);
          // The hash is taken from the blocks the check has just left in this worker's state, so
          // it must come before the state is used for another file.
          if (Readable(files[i].entry.status))
            files[i].hash = BlocksHash(state, files[i].entry.storedBlocks);
        });
  }
  std::vector<CatalogueEntry> entries;
  // Entries keep the order of files, because the loop over the squares below takes the hash of
  // entry i from files[i].
  for (const KnownFile& file : files)
    entries.push_back(file.entry);
  for (const Duplicates& duplicates : PlaceEntries(entries))
    std::fprintf(stderr, "geodata-map: %s\n", DuplicatesWarning(duplicates).c_str());

  // The squares with terrain, and those to draw again: changed, added or removed.
  std::map<Square, std::uint64_t> squares;
  // Points into entries, which must not grow or be reordered until the tiles are drawn.
  std::map<Square, const CatalogueEntry*> drawnFile;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CatalogueEntry& entry = entries[i];
    if (!Drawn(entry) || !Readable(entry.status) || entry.storedBlocks == 0) continue;
    const Square square{entry.region->x, entry.region->y};
    squares[square] = files[i].hash;
    drawnFile[square] = &entry;
  }
  // Left empty when nothing may be reused, which makes every square with terrain count as changed.
  const std::map<Square, std::uint64_t> before = reuse ? old->squares : decltype(squares)();
  std::set<Square> changed;
  for (const auto& [square, hash] : squares) {
    const auto it = before.find(square);
    // Compares the blocks' hash, not the file's identity: a file rewritten with the same blocks is
    // read again but not redrawn.
    if (it == before.end() || it->second != hash) changed.insert(square);
  }
  for (const auto& [square, hash] : before) {
    if (!squares.contains(square)) changed.insert(square);
  }

  // Level by level from the top: the tiles over changed squares, then their parents, each
  // from its children as written.
  std::set<TileKey> present = reuse ? old->tiles : std::set<TileKey>();
  std::set<TileKey> dirty;
  for (const Square& square : changed)
    dirty.insert(TileOver({square.first, square.second}, kTopLevel));
  // With no changed square the loop does not run at all, and the existing tiles stay as they are.
  for (int z = kTopLevel; z >= 0 && !dirty.empty(); --z) {
    const std::vector<TileKey> level(dirty.begin(), dirty.end());
    // Chars rather than bools, because vector<bool> packs its elements into shared bytes and the
    // workers set neighbouring elements at the same time.
    std::vector<char> shown(level.size(), 0);
    {
      Progress progress(z == kTopLevel ? "draw" : "level", level.size());
      ForEachOnEveryCore<GeodataState>(
          level.size(), progress, [&](std::size_t i, GeodataState& state) {
            const TileKey& tile = level[i];
            if (z < kTopLevel) {
              shown[i] = HalveFromDisk(outDir, tile, present, errors);
              return;
            }
            // At the top level a tile's x and y are the square's own region numbers, so they serve
            // as the key.
            const auto drawn = drawnFile.find({tile.x, tile.y});
            if (drawn == drawnFile.end()) return;  // removed
            DrawTopTile(outDir, drawn->first, *drawn->second, state, errors);
            shown[i] = 1;
          });
    }
    // Stops before parents are built from children that were not written. The manifest is not
    // updated on this way out, so the next run compares against the same old hashes.
    if (const int status = errors.Report(outDir); status != 0) return status;
    dirty.clear();
    for (std::size_t i = 0; i < level.size(); ++i) {
      if (shown[i]) {
        // The present set changes only here, between the parallel passes, since the workers read
        // it without a lock.
        present.insert(level[i]);
      } else {
        present.erase(level[i]);
      }
      // Halving the numbers gives the parent: 4 and 5 both lead to 2, and the set merges siblings.
      // A tile that vanished also marks its parent, which must lose that quarter.
      if (z > 0) dirty.insert({z - 1, level[i].x >> 1, level[i].y >> 1});
    }
  }

  // Tiles and region data no longer shown go; then the page, the world's data and the manifest.
  if (old) {
    std::error_code ignored;
    // Goes by the old manifest even when its tiles were not reused, so a forced run or one with
    // new options also clears what it no longer shows. Failed removals do not fail the run.
    for (const TileKey& tile : old->tiles) {
      if (!present.contains(tile)) fs::remove(fs::path(outDir) / TilePath(tile), ignored);
    }
    for (const auto& [square, hash] : old->squares) {
      if (!squares.contains(square)) fs::remove(fs::path(outDir) / DataPath(square), ignored);
    }
  }
  WritePage(outDir, errors);
  errors.Write(outDir, kWorldScript, WorldScript(entries, squares));
  std::vector<KnownFile> known;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Files without an identity cannot be recognised next time, and FileJson could not store them;
    // they are left out and read again.
    if (files[i].entry.identity) known.push_back(files[i]);
  }
  // Skipped after any failed write, so the manifest does not claim a state the folder has not
  // reached.
  if (!errors.Failed()) errors.Write(outDir, kManifestName, ManifestText(known, squares, present));
  if (const int status = errors.Report(outDir); status != 0) return status;

  int status = CatalogueExitStatus(entries);
  // Errors in listing the paths raise the status to at least 1 but do not lower a higher one.
  if (!listErrors.empty()) status = std::max(status, kSomeBroken);
  // Covers entries taken from the manifest as well, so a broken file is reported on each run and
  // not only when it is first read.
  for (const CatalogueEntry& entry : entries) {
    if (!Drawn(entry)) {
      std::fprintf(stderr, "geodata-map: %s: %s, not drawn\n", entry.path.c_str(),
                   std::string(StatusName(entry.status)).c_str());
    }
  }
  return status;
}
