#pragma once
// What the world window knows of a load as it polls the loader: each file's entry and coarse
// meshes as they arrive, then the catalogue's placement of them all. Window-free, so that how
// polls merge is checked against every order in which a load can end.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "world/region_loader.h"

struct LoadedFile {
  // Once arrived; placed as the catalogue places it once the catalogue is in.
  std::optional<CatalogueEntry> entry;
  // The region's summary, when the file was read.
  std::shared_ptr<CoarseRegion> coarse;
  bool coarseShown = false;  // the window showed its square with the summary
  bool arrived = false;
};

struct MergeResult {
  std::vector<std::size_t> changed;  // the files whose entry or meshes changed, ascending
  // The catalogue is in and every file has arrived: nothing more will come.
  bool complete = false;
};

// Merges one poll's update into `files` (one per file of the loader): the arrived regions, then
// the catalogue's entries. The load is complete only once every file has arrived too, so that
// a region taken after the catalogue still has its meshes merged.
MergeResult MergeLoad(std::vector<LoadedFile>& files, LoadUpdate update);
