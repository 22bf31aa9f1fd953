#pragma once
// Loads a world's folder in the background: lists it on a thread of its own (a folder on a slow
// mount must not hold up the window), then reads each file once on one worker thread per core, each
// worker into a GeodataState of its own, and summarises every region read (CoarseRegion). The
// window polls for what has arrived, so it can draw regions as they come; once every file is in,
// the files are placed together and duplicates are known.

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

// The folder's geodata files (ListGeodataFiles), sorted; none, with error set, when the folder
// could not be listed.
struct FolderListing {
  std::vector<std::string> files;
  std::error_code error;
};

struct ArrivedRegion {
  std::size_t file = 0;  // index in the listing's files
  // Status as read, and the square the file claims (by its header, or by its name when it has
  // none); whether another file is drawn there instead is known only once all are in.
  CatalogueEntry entry;
  // The region's summary, when the file was read (status Ok or Messages).
  std::shared_ptr<CoarseRegion> coarse;
};

// Every file placed together: entries in the listing's order, duplicates marked.
struct WorldCatalogue {
  std::vector<CatalogueEntry> entries;
  std::vector<Duplicates> duplicates;
};

// What one poll takes from the loader in one step, so that no region can arrive between its
// parts: the listing (in the first update after the folder was listed), the regions arrived
// since the last poll and, once every file has arrived, the catalogue.
struct LoadUpdate {
  std::vector<ArrivedRegion> arrived;
  std::optional<WorldCatalogue> catalogue;
  std::optional<FolderListing> listing{};
};

struct LoadProgress {
  std::size_t done = 0;
  std::size_t total = 0;
};

class RegionLoader {
 public:
  static constexpr std::size_t kMostWaiting = 256;  // some 6 MB of summaries

  // Starts listing folder and then reading its files on `workers` threads; 0 means one per
  // core.
  explicit RegionLoader(const std::string& folder, unsigned workers = 0);
  // Cancels and waits for the workers.
  ~RegionLoader();
  RegionLoader(const RegionLoader&) = delete;
  RegionLoader& operator=(const RegionLoader&) = delete;

  const std::string& Folder() const { return folder_; }
  // Once the folder has been listed.
  std::optional<FolderListing> Listing() const;

  // The regions that arrived since the last call, in the order they arrived. Each file
  // arrives exactly once, unless the load is cancelled first. Workers wait while
  // kMostWaiting regions are not yet taken, so memory stays bounded however fast they read.
  std::vector<ArrivedRegion> TakeArrived();
  // The listing (once), TakeArrived and Catalogue under one lock.
  LoadUpdate Take();
  LoadProgress Progress() const;
  // Once every file has arrived: all of them placed together. Never after a cancel.
  std::optional<WorldCatalogue> Catalogue() const;

  // Stops every worker at its next file, or within its current file at the next chunk of at
  // most 1 MB, and waits for them and for the listing. Nothing arrives after it returns.
  void Cancel();
  // Workers still reading: none once Cancel has returned.
  std::size_t RunningWorkers() const;

 private:
  void List(std::stop_token stop, unsigned workers);
  void Work(std::stop_token stop);

  std::string folder_;
  std::optional<FolderListing> listing_;  // set once, under mutex_
  bool listingTaken_ = false;
  std::vector<std::string> files_;  // the listing's, set before the workers start
  std::atomic<std::size_t> next_{0};
  mutable std::mutex mutex_;
  std::condition_variable_any taken_;
  std::vector<ArrivedRegion> arrived_;   // not yet taken
  std::vector<CatalogueEntry> entries_;  // every file's, in Files() order
  std::size_t done_ = 0;
  std::optional<WorldCatalogue> catalogue_;
  std::optional<WorkerPool> workers_;  // started once the folder is listed
  std::jthread lister_;                // last: started once everything above is in place
};
