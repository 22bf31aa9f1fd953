/*
 * Gathers the files of two inputs, pairs them by region, and words the results of a comparison as
 * text, JSON or CSV. ListSides comes first, as PairSides works from the paths it collects. The
 * formatting functions each take one finished SquareDiff or BlockDiff, while DiffTotal sums the
 * squares for the closing total. Warnings and errors go to stderr or into usageError, and the
 * formatted results are returned as strings; only the CSV row brings its own newline.
 */
#include "tools/geodata_diff.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include <nlohmann/json.hpp>

#include "tools/every_core.h"

namespace {

constexpr int kRegionSize = kBlocksPerSide * kBlockSize;

// World units of a square's block edge i (0 .. 256) along x or y.
int WorldX(RegionNumbers region, int i) {
  // Region x 20 starts at world 0, so region 21 starts at kRegionSize. Edge 256 of one square is
  // edge 0 of the next.
  return (region.x - 20) * kRegionSize + i * kBlockSize;
}
int WorldY(RegionNumbers region, int j) {
  return (region.y - 18) * kRegionSize + j * kBlockSize;
}

// "1 block", "2 blocks".
std::string Count(std::uint64_t count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string Span(int first, int last) {
  return std::to_string(first) + ".." + std::to_string(last);
}

// Several bits give several names in the table's order, such as "kind+height"; the plus sign keeps
// them within one CSV field.
std::string ChangeNames(std::uint8_t change) {
  static constexpr std::pair<std::uint8_t, const char*> kNames[] = {
      {kKindChanged, "kind"},   {kHeightChanged, "height"},   {kWaterChanged, "water"},
      {kBytesChanged, "bytes"}, {kMissingOld, "missing_old"}, {kMissingNew, "missing_new"},
  };
  std::string names;
  for (const auto& [bit, name] : kNames) {
    if ((change & bit) == 0) continue;
    if (!names.empty()) names += '+';
    names += name;
  }
  return names;
}

// The type word, height and water level of one side's block; empty where it holds none.
std::array<std::string, 3> BlockFields(const std::optional<StreamBlock>& block) {
  // Three empty strings, not none, so that a CSV row keeps its number of columns.
  if (!block) return {};
  char type[8];
  std::snprintf(type, sizeof type, "0x%04X", static_cast<unsigned>(block->type));
  return {type, std::to_string(block->height), std::to_string(block->waterLevel)};
}

nlohmann::ordered_json StatusJson(const std::optional<FileStatus>& status) {
  return status ? nlohmann::ordered_json(StatusName(*status)) : nullptr;
}

nlohmann::ordered_json PathJson(const std::optional<std::string>& path) {
  return path ? nlohmann::ordered_json(*path) : nullptr;
}

// An indent of -1 keeps the object on one line. Paths may hold bytes that are not valid UTF-8, on
// which dump would throw by default; the replace handler writes a replacement character instead.
std::string Dump(const nlohmann::ordered_json& json) {
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// Returns nothing in two cases: usageError is set when only one input is a folder, and is left
// untouched when a folder cannot be listed, which is printed here instead.
std::optional<DiffSides> ListSides(const char* tool, const std::string& oldInput,
                                   const std::string& newInput, std::string& usageError) {
  // With an error code is_directory does not throw: a path that does not exist counts as no folder
  // and goes on as a file, to be met when PairSides reads it.
  std::error_code notFolder;
  const bool oldFolder = std::filesystem::is_directory(oldInput, notFolder);
  const bool newFolder = std::filesystem::is_directory(newInput, notFolder);
  if (oldFolder != newFolder) {
    usageError = oldFolder ? "OLD is a folder and NEW is not: " + newInput
                           : "NEW is a folder and OLD is not: " + oldInput;
    return std::nullopt;
  }
  DiffSides sides;
  sides.folders = oldFolder;
  if (!sides.folders) {
    sides.oldPaths = {oldInput};
    sides.newPaths = {newInput};
    return sides;
  }
  for (const auto& [folder, paths] :
       {std::pair{&oldInput, &sides.oldPaths}, std::pair{&newInput, &sides.newPaths}}) {
    std::error_code error;
    *paths = ListGeodataFiles(*folder, error);
    if (error) {
      std::fprintf(stderr, "%s: cannot list %s: %s\n", tool, folder->c_str(),
                   error.message().c_str());
      return std::nullopt;
    }
    // An empty folder earns a message but does not end the run.
    if (paths->empty()) std::fprintf(stderr, "%s: no geodata files in %s\n", tool, folder->c_str());
  }
  return sides;
}

std::optional<std::vector<SquarePair>> PairSides(const char* tool, const DiffSides& sides) {
  // Old paths first, then new, so one pool of threads and one progress count serve both sides. The
  // spans below split the entries at the same place.
  std::vector<std::string> paths = sides.oldPaths;
  paths.insert(paths.end(), sides.newPaths.begin(), sides.newPaths.end());
  // Sized before the threads start: each index is written by one thread only, so no lock is
  // needed, and the vector must not grow while the spans below point into it.
  std::vector<CatalogueEntry> entries(paths.size());
  {
    // The inner scope ends the progress line, whose destructor prints the newline, before any
    // message below is written.
    Progress progress("read", paths.size());
    ForEachOnEveryCore<GeodataState>(
        paths.size(), progress,
        [&](std::size_t i, GeodataState& state) { entries[i] = HeaderEntry(paths[i], state); });
  }
  const std::span<CatalogueEntry> oldEntries(entries.data(), sides.oldPaths.size());
  const std::span<CatalogueEntry> newEntries(entries.data() + oldEntries.size(),
                                             sides.newPaths.size());
  // With two single files an unreadable one ends the run; with folders the bad files are reported
  // and the rest still compared.
  if (!sides.folders) {
    for (const CatalogueEntry& entry : entries) {
      if (entry.status == FileStatus::Unreadable) {
        std::fprintf(stderr, "%s: %s\n", tool, entry.firstMessage.c_str());
        return std::nullopt;
      }
    }
    // Each span holds a single entry here, so the duplicates returned are of no interest.
    PlaceEntries(oldEntries);
    PlaceEntries(newEntries);
    const CatalogueEntry &oldFile = oldEntries.front(), &newFile = newEntries.front();
    // Two files are paired even when their regions differ. The new file's region names the square,
    // the old one's stands in if the new has none, and with neither the region stays empty and is
    // labelled "-".
    return std::vector{
        SquarePair{newFile.region ? newFile.region : oldFile.region, oldFile, newFile}};
  }
  // Each side is placed by itself, so a region found in both old and new is not taken for a
  // duplicate.
  for (const std::span<CatalogueEntry> side : {oldEntries, newEntries}) {
    for (const Duplicates& duplicates : PlaceEntries(side))
      std::fprintf(stderr, "%s: %s\n", tool, DuplicatesWarning(duplicates).c_str());
  }
  for (const CatalogueEntry& entry : entries) {
    if (!entry.region) {
      std::fprintf(stderr, "%s: %s: %s, not compared\n", tool, entry.path.c_str(),
                   std::string(StatusName(entry.status)).c_str());
    }
  }
  return PairSquares(oldEntries, newEntries);
}

std::string SquareLabel(const std::optional<RegionNumbers>& region) {
  return region ? RegionLabel(*region) : "-";
}

// Raises squares and the one counter that fits the change, so the five counters add up to squares.
void DiffTotal::Add(const SquareDiff& diff) {
  ++squares;
  switch (diff.change) {
    case SquareChange::Same:
      ++same;
      break;
    case SquareChange::Changed:
      ++changed;
      break;
    case SquareChange::Added:
      ++added;
      break;
    case SquareChange::Removed:
      ++removed;
      break;
    case SquareChange::Unreadable:
      ++unreadable;
      break;
  }
  blocks += static_cast<std::uint64_t>(diff.blocks.changed);
}

std::string DiffLine(const SquareDiff& diff) {
  std::string line =
      SquareLabel(diff.region) + " " + std::string(SquareChangeName(diff.change)) + ": ";
  // Dereferences without a check: both statuses must be set for an Unreadable square, and for a
  // Changed one whose statuses differ. Added likewise needs newPath, and Removed oldPath.
  const auto status = [](const std::optional<FileStatus>& s) {
    return std::string(StatusName(*s));
  };
  switch (diff.change) {
    case SquareChange::Same:
      return line;
    case SquareChange::Added:
      return line + *diff.newPath;
    case SquareChange::Removed:
      return line + *diff.oldPath;
    case SquareChange::Unreadable:
      return line + "old " + status(diff.oldStatus) + ", new " + status(diff.newStatus);
    case SquareChange::Changed:
      break;
  }
  const BlockCounts& b = diff.blocks;
  line += Count(std::uint64_t(b.changed), "block");
  if (diff.box) {
    // The box's i and j include both ends, so the world range runs to the far edge of the last
    // block, hence the + 1: in region x 20, a box of i 3..3 spans x from 3 to 4 times kBlockSize.
    // A diff with a box must also have a region.
    const BlockBox& box = *diff.box;
    line += " (kind " + std::to_string(b.kind) + ", height " + std::to_string(b.height) +
            ", water " + std::to_string(b.water) + ", bytes " + std::to_string(b.bytes) +
            ", missing in old " + std::to_string(b.missingOld) + ", missing in new " +
            std::to_string(b.missingNew) + "); rise " + std::to_string(diff.rise) + ", drop " +
            std::to_string(diff.drop) + "; i " + Span(box.i0, box.i1) + ", j " +
            Span(box.j0, box.j1) + "; x " +
            Span(WorldX(*diff.region, box.i0), WorldX(*diff.region, box.i1 + 1)) + ", y " +
            Span(WorldY(*diff.region, box.j0), WorldY(*diff.region, box.j1 + 1));
  }
  if (diff.oldStatus != diff.newStatus)
    line += "; status " + status(diff.oldStatus) + " -> " + status(diff.newStatus);
  return line;
}

std::string TotalLine(const DiffTotal& total) {
  return "total: " + Count(total.squares, "square") + ", " + std::to_string(total.same) +
         " same, " + std::to_string(total.changed) + " changed, " + std::to_string(total.added) +
         " added, " + std::to_string(total.removed) + " removed, " +
         std::to_string(total.unreadable) + " unreadable; " + Count(total.blocks, "block") +
         " changed";
}

std::string DiffJson(const SquareDiff& diff) {
  // Every key is set here, null at first, so each object has the same keys in the same order
  // whatever the change; ordered_json keeps the order of insertion.
  nlohmann::ordered_json json = {
      {"region", nullptr},
      {"change", SquareChangeName(diff.change)},
      {"old", PathJson(diff.oldPath)},
      {"new", PathJson(diff.newPath)},
      {"old_status", StatusJson(diff.oldStatus)},
      {"new_status", StatusJson(diff.newStatus)},
      {"blocks", nullptr},
      {"rise", nullptr},
      {"drop", nullptr},
      {"box", nullptr},
  };
  // Two numbers in braces become a JSON array, since an object would need pairs that start with a
  // string.
  if (diff.region) json["region"] = {diff.region->x, diff.region->y};
  // For other changes the counts, rise and drop stay null, which tells "no figures" from a true 0.
  if (diff.change == SquareChange::Changed) {
    const BlockCounts& b = diff.blocks;
    json["blocks"] = {{"changed", b.changed},       {"kind", b.kind},
                      {"height", b.height},         {"water", b.water},
                      {"bytes", b.bytes},           {"missing_old", b.missingOld},
                      {"missing_new", b.missingNew}};
    json["rise"] = diff.rise;
    json["drop"] = diff.drop;
  }
  if (diff.box) {
    const BlockBox& box = *diff.box;
    json["box"] = {{"i", {box.i0, box.i1}},
                   {"j", {box.j0, box.j1}},
                   {"x", {WorldX(*diff.region, box.i0), WorldX(*diff.region, box.i1 + 1)}},
                   {"y", {WorldY(*diff.region, box.j0), WorldY(*diff.region, box.j1 + 1)}}};
  }
  return Dump(json);
}

std::string TotalJson(const DiffTotal& total) {
  // The outer "total" key, which DiffJson never writes, sets this object apart from those of the
  // squares.
  const nlohmann::ordered_json json = {{"total",
                                        {{"squares", total.squares},
                                         {"same", total.same},
                                         {"changed", total.changed},
                                         {"added", total.added},
                                         {"removed", total.removed},
                                         {"unreadable", total.unreadable},
                                         {"blocks_changed", total.blocks}}}};
  return Dump(json);
}

// Index 258 gives i 1 and j 2. After the change names, old and new alternate: type, type, height,
// height, water, water. Nothing is quoted, so the label must hold no comma.
std::string BlockCsvRow(const std::string& label, const BlockDiff& block) {
  const std::array<std::string, 3> oldFields = BlockFields(block.oldBlock);
  const std::array<std::string, 3> newFields = BlockFields(block.newBlock);
  std::string row = label + "," + std::to_string(block.index / kBlocksPerSide) + "," +
                    std::to_string(block.index % kBlocksPerSide) + "," + ChangeNames(block.change);
  for (std::size_t n = 0; n < oldFields.size(); ++n)
    row += "," + oldFields[n] + "," + newFields[n];
  return row + "\n";
}
