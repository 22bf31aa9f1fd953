#include "world/chunk_service.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

bool Contains(const std::vector<ChunkId>& ids, const ChunkId& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::size_t ChunkIdHash::operator()(const ChunkId& id) const {
  const std::size_t place = static_cast<std::size_t>(id.chunk * kChunkLevels + id.level);
  return std::hash<std::string>()(id.path) * 31 + place;
}

ChunkService::ChunkService(unsigned workers, std::size_t grids)
    : grids_(grids), workers_(workers, SIZE_MAX, [this](std::stop_token stop) { Work(stop); }) {}

ChunkService::~ChunkService() {
  Cancel();
}

void ChunkService::Cancel() {
  workers_.Stop();
}

void ChunkService::Request(std::vector<ChunkRequest> requests) {
  std::stable_sort(
      requests.begin(), requests.end(),
      [](const ChunkRequest& a, const ChunkRequest& b) { return a.distance > b.distance; });
  // The regions asked for, nearest first: a chunk built at one level is often asked for at
  // another once its errors are known, and its grid must not have made way by then.
  std::vector<std::string> wanted;
  for (auto it = requests.rbegin(); it != requests.rend() && wanted.size() < kMostGridsKept; ++it) {
    if (std::find(wanted.begin(), wanted.end(), it->id.path) == wanted.end())
      wanted.push_back(it->id.path);
  }
  {
    const std::lock_guard lock(mutex_);
    pending_.clear();
    std::vector<ChunkId> queued;
    // From the nearest, so that of a chunk asked for twice the nearer request stays.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      const ChunkId& id = it->id;
      const auto wasBuilt = [&](const BuiltChunk& built) { return built.id == id; };
      if (Contains(queued, id) || Contains(building_, id) ||
          std::any_of(built_.begin(), built_.end(), wasBuilt)) {
        continue;
      }
      queued.push_back(id);
      pending_.push_back(std::move(*it));
    }
    std::reverse(pending_.begin(), pending_.end());
  }
  grids_.Keep(std::move(wanted));
  wake_.notify_all();
}

std::vector<BuiltChunk> ChunkService::TakeBuilt() {
  const std::lock_guard lock(mutex_);
  return std::exchange(built_, {});
}

ChunkService::Tally ChunkService::TakeTally() {
  const std::lock_guard lock(mutex_);
  const std::size_t reads = grids_.Reads();
  const Tally tally{reads - std::exchange(readsTallied_, reads), regionsBuilt_.size()};
  regionsBuilt_.clear();
  return tally;
}

// The nearest request whose grid is held; else the nearest whose file no other worker is
// reading, as its grid is read next. Near a region's corner the nearest chunks take turns among
// regions, and taking them strictly by distance would read a file for nearly every chunk.
std::optional<std::size_t> ChunkService::NextJob() const {
  std::optional<std::size_t> unread;
  for (std::size_t k = pending_.size(); k-- > 0;) {
    const std::string& path = pending_[k].id.path;
    if (grids_.Holds(path)) return k;
    if (!unread && std::find(reading_.begin(), reading_.end(), path) == reading_.end()) unread = k;
  }
  return unread;
}

void ChunkService::Work(std::stop_token stop) {
  while (true) {
    ChunkRequest job;
    bool reads = false;
    {
      std::unique_lock lock(mutex_);
      std::optional<std::size_t> next;
      if (!wake_.wait(lock, stop, [&] { return (next = NextJob()).has_value(); })) return;
      job = std::move(pending_[*next]);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(*next));
      building_.push_back(job.id);
      reads = !grids_.Holds(job.id.path);
      if (reads) reading_.push_back(job.id.path);
    }
    const std::shared_ptr<const CachedGrid> grid = grids_.Grid(job.id.path, stop);
    if (reads) {
      {
        const std::lock_guard lock(mutex_);
        reading_.erase(std::find(reading_.begin(), reading_.end(), job.id.path));
      }
      wake_.notify_all();  // the workers waiting for this grid
    }
    const bool changed = grid && job.identity && grid->identity != job.identity;
    std::shared_ptr<const ChunkMesh> mesh;
    if (grid && !changed) {  // no grid: stopped
      mesh = std::make_shared<const ChunkMesh>(BuildChunkMesh(
          grid->state, grid->storedBlocks, job.id.chunk, job.id.level, job.borderFloors));
    }

    const std::lock_guard lock(mutex_);
    building_.erase(std::find(building_.begin(), building_.end(), job.id));
    if (stop.stop_requested()) return;
    regionsBuilt_.insert(job.id.path);
    built_.push_back({std::move(job.id), std::move(mesh), changed});
  }
}
