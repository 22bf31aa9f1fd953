/*
 * Folds one poll's news into the window's list of files and reports which of them changed.
 * Arrivals go first, so that the catalogue's placement overrides the entry a region came with.
 */
#include "world/load_merge.h"

#include <algorithm>
#include <utility>

MergeResult MergeLoad(std::vector<LoadedFile>& files, LoadUpdate update) {
  MergeResult result;
  for (ArrivedRegion& region : update.arrived) {
    LoadedFile& file = files[region.file];
    file.entry = std::move(region.entry);
    file.coarse = std::move(region.coarse);
    file.arrived = true;
    result.changed.push_back(region.file);
  }
  if (update.catalogue) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      // Entries are matched to files by index, so both lists must have the same order and length.
      const CatalogueEntry& placed = update.catalogue->entries[i];
      std::optional<CatalogueEntry>& entry = files[i].entry;
      if (!entry || entry->status != placed.status || entry->region != placed.region ||
          entry->drawnInstead != placed.drawnInstead)
        result.changed.push_back(i);
      entry = placed;
    }
  }
  // A file that arrives and is placed anew in one poll was added twice.
  std::sort(result.changed.begin(), result.changed.end());
  result.changed.erase(std::unique(result.changed.begin(), result.changed.end()),
                       result.changed.end());
  result.complete =
      update.catalogue &&
      std::all_of(files.begin(), files.end(), [](const LoadedFile& file) { return file.arrived; });
  return result;
}
