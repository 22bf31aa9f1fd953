/*
 * Keeps recently read grids in a list ordered by use, guarded by one mutex that is not held during
 * file access. Grid checks a held grid against the file's present identity, reads the file on a
 * miss and puts the result in front; MakeRoom then trims from the back.
 */
#include "world/grid_cache.h"

#include <algorithm>

#include "world/catalogue.h"

GridCache::GridCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

std::shared_ptr<const CachedGrid> GridCache::Grid(const std::string& path, std::stop_token stop) {
  const auto find = [&] {
    return std::find_if(
        grids_.begin(), grids_.end(),
        [&](const std::shared_ptr<const CachedGrid>& grid) { return grid->path == path; });
  };
  const std::optional<FileIdentity> now = IdentityOf(path);
  {
    const std::lock_guard lock(mutex_);
    if (const auto it = find(); it != grids_.end()) {
      // A path that cannot be opened now has no identity, so its old grid is dropped as well.
      if (now && (*it)->identity == now) {
        grids_.splice(grids_.begin(), grids_, it);
        return grids_.front();
      }
      grids_.erase(it);  // read from another file than path names now
    }
  }
  // Read without the lock, so that other threads' hits need not wait for it.
  ++reads_;
  auto grid = std::make_shared<CachedGrid>();
  grid->path = path;
  const CatalogueEntry entry = CheckGeodataFile(path, grid->state, stop);
  // A stopped read may have left the grid half filled, so it is not stored.
  if (stop.stop_requested()) return nullptr;
  if (entry.headerRegion) grid->storedBlocks = entry.storedBlocks;
  grid->identity = entry.identity;

  const std::lock_guard lock(mutex_);
  // Another thread may have stored the same path while the lock was free.
  if (const auto it = find(); it != grids_.end()) grids_.erase(it);
  grids_.push_front(std::move(grid));
  // Held before making room: when the kept paths fill the capacity, MakeRoom can drop this very
  // grid from the list.
  std::shared_ptr<const CachedGrid> read = grids_.front();
  MakeRoom();
  return read;
}

void GridCache::Keep(std::vector<std::string> paths) {
  const std::lock_guard lock(mutex_);
  kept_ = std::move(paths);
  MakeRoom();
}

// The least recently used grids not kept make way while there are more than capacity_.
void GridCache::MakeRoom() {
  for (auto it = grids_.end(); grids_.size() > capacity_ && it != grids_.begin();) {
    --it;
    if (std::find(kept_.begin(), kept_.end(), (*it)->path) == kept_.end()) it = grids_.erase(it);
  }
}

bool GridCache::Holds(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  return std::any_of(
      grids_.begin(), grids_.end(),
      [&](const std::shared_ptr<const CachedGrid>& grid) { return grid->path == path; });
}

void GridCache::Clear() {
  const std::lock_guard lock(mutex_);
  grids_.clear();
}
