/*
 * Lists a folder on one thread, then has a pool read its files and pass the regions on through a
 * bounded queue. List fills files_ and sizes entries_ before it starts the pool, so workers read
 * files_ without the lock, while the queue, counts and results are guarded by mutex_. Taking the
 * queue wakes workers waiting for room, and the worker that finishes the last file builds the
 * catalogue.
 */
#include "world/region_loader.h"

#include <algorithm>
#include <utility>

RegionLoader::RegionLoader(const std::string& folder, unsigned workers)
    : folder_(folder), lister_([this, workers](std::stop_token stop) { List(stop, workers); }) {}

RegionLoader::~RegionLoader() {
  Cancel();
}

// The lister is joined first: after that no pool can appear, so workers_ can be read without the
// lock. A repeated call, as from the destructor, finds nothing left to join.
void RegionLoader::Cancel() {
  lister_.request_stop();
  if (lister_.joinable()) lister_.join();
  if (workers_) workers_->Stop();
}

// The workers start under the lock, so that a cancel waiting for the lister finds them.
void RegionLoader::List(std::stop_token stop, unsigned workers) {
  FolderListing listing;
  listing.files = ListGeodataFiles(folder_, listing.error);
  const std::lock_guard lock(mutex_);
  if (stop.stop_requested()) return;
  files_ = listing.files;
  entries_.resize(files_.size());
  if (files_.empty()) catalogue_ = WorldCatalogue{};  // nothing to wait for
  listing_ = std::move(listing);
  workers_.emplace(workers, files_.size(), [this](std::stop_token token) { Work(token); });
}

std::size_t RegionLoader::RunningWorkers() const {
  const std::lock_guard lock(mutex_);
  return workers_ ? workers_->Running() : 0;
}

std::optional<FolderListing> RegionLoader::Listing() const {
  const std::lock_guard lock(mutex_);
  return listing_;
}

std::vector<ArrivedRegion> RegionLoader::TakeArrived() {
  std::vector<ArrivedRegion> taken;
  {
    const std::lock_guard lock(mutex_);
    taken = std::exchange(arrived_, {});
  }
  // Notified after the lock is released, so that a woken worker need not wait for this thread to
  // let go of it.
  taken_.notify_all();
  return taken;
}

LoadUpdate RegionLoader::Take() {
  LoadUpdate update;
  {
    const std::lock_guard lock(mutex_);
    if (listing_ && !listingTaken_) {
      update.listing = listing_;
      listingTaken_ = true;
    }
    update.arrived = std::exchange(arrived_, {});
    update.catalogue = catalogue_;
  }
  taken_.notify_all();
  return update;
}

LoadProgress RegionLoader::Progress() const {
  const std::lock_guard lock(mutex_);
  return {done_, files_.size()};
}

std::optional<WorldCatalogue> RegionLoader::Catalogue() const {
  const std::lock_guard lock(mutex_);
  return catalogue_;
}

void RegionLoader::Work(std::stop_token stop) {
  const auto state = std::make_unique<GeodataState>();
  while (!stop.stop_requested()) {
    // The atomic step gives each file to one worker; a number past the end means that no file is
    // left.
    const std::size_t file = next_++;
    if (file >= files_.size()) return;
    ArrivedRegion region{file, CheckGeodataFile(files_[file], *state, stop), nullptr};
    if (stop.stop_requested()) return;  // the read may have been cut short
    if (Readable(region.entry.status)) {
      region.coarse =
          std::make_shared<CoarseRegion>(BuildCoarseRegion(*state, region.entry.storedBlocks));
    }
    PlaceEntries({&region.entry, 1});  // the square it claims, on its own

    std::unique_lock lock(mutex_);
    // Waiting releases the lock. It yields false when a stop comes while the queue is still full,
    // and the region is dropped.
    if (!taken_.wait(lock, stop, [this] { return arrived_.size() < kMostWaiting; })) return;
    entries_[file] = region.entry;
    arrived_.push_back(std::move(region));
    // Counted under the lock, so exactly one worker sees the total reached, with every entry
    // already stored.
    if (++done_ < files_.size()) continue;
    WorldCatalogue catalogue{entries_, {}};
    catalogue.duplicates = PlaceEntries(catalogue.entries);
    catalogue_ = std::move(catalogue);
  }
}
