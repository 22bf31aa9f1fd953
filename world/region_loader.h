#pragma once
// Loads a world's folder in the background: lists it, then reads each file once on one worker
// thread per core, each worker into a GeodataState of its own, and builds the coarse meshes
// of every region read. The window polls for what has arrived, so it can draw regions as they
// come; once every file is in, the files are placed together and duplicates are known.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "world/catalogue.h"
#include "world/coarse_mesh.h"
#include "world/worker_pool.h"

struct ArrivedRegion {
  std::size_t file = 0;  // index in Files()
  // Status as read, and the square the file claims (by its header, or by its name when it has
  // none); whether another file is drawn there instead is known only once all are in.
  CatalogueEntry entry;
  // The coarse meshes, when the file was read (status Ok or Messages). The receiver owns them:
  // it may move the vertex arrays out once they are uploaded; casts (groundHeights) and the
  // world's box (heldQuads, lowestZ, highestZ) do not use them.
  std::shared_ptr<CoarseRegion> coarse;
};

// Every file placed together: entries in Files() order, duplicates marked.
struct WorldCatalogue {
  std::vector<CatalogueEntry> entries;
  std::vector<Duplicates> duplicates;
};

// What one poll takes from the loader in one step, so that no region can arrive between its
// parts: the regions arrived since the last poll and, once every file has arrived, the
// catalogue.
struct LoadUpdate {
  std::vector<ArrivedRegion> arrived;
  std::optional<WorldCatalogue> catalogue;
};

struct LoadProgress {
  std::size_t done = 0;
  std::size_t total = 0;
};

class RegionLoader {
 public:
  static constexpr std::size_t kMostWaiting = 32;  // about 13 MB of coarse meshes

  // Lists folder (ListGeodataFiles) and starts reading its files on `workers` threads; 0 means
  // one per core.
  explicit RegionLoader(const std::string& folder, unsigned workers = 0);
  // Cancels and waits for the workers.
  ~RegionLoader();
  RegionLoader(const RegionLoader&) = delete;
  RegionLoader& operator=(const RegionLoader&) = delete;

  const std::string& Folder() const { return folder_; }
  // Set when the folder could not be listed; there are then no files.
  const std::error_code& ListError() const { return listError_; }
  const std::vector<std::string>& Files() const { return files_; }

  // The regions that arrived since the last call, in the order they arrived. Each file
  // arrives exactly once, unless the load is cancelled first. Workers wait while
  // kMostWaiting regions are not yet taken, so memory stays bounded however fast they read.
  std::vector<ArrivedRegion> TakeArrived();
  // TakeArrived and Catalogue under one lock.
  LoadUpdate Take();
  LoadProgress Progress() const;
  // Once every file has arrived: all of them placed together. Never after a cancel.
  std::optional<WorldCatalogue> Catalogue() const;

  // Stops every worker at its next file, or within its current file at the next chunk of at
  // most 1 MB, and waits for them. Nothing arrives after it returns.
  void Cancel();
  // Workers still reading: none once Cancel has returned.
  std::size_t RunningWorkers() const { return workers_.Running(); }

 private:
  void Work(std::stop_token stop);

  std::string folder_;
  std::error_code listError_;
  std::vector<std::string> files_;
  std::atomic<std::size_t> next_{0};
  mutable std::mutex mutex_;
  std::condition_variable_any taken_;
  std::vector<ArrivedRegion> arrived_;   // not yet taken
  std::vector<CatalogueEntry> entries_;  // every file's, in Files() order
  std::size_t done_ = 0;
  std::optional<WorldCatalogue> catalogue_;
  WorkerPool workers_;  // last: started once everything above is in place
};
