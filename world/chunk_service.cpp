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
  wake_.notify_all();
}

std::vector<BuiltChunk> ChunkService::TakeBuilt() {
  const std::lock_guard lock(mutex_);
  return std::exchange(built_, {});
}

void ChunkService::Work(std::stop_token stop) {
  while (true) {
    ChunkRequest job;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [&] { return !pending_.empty(); })) return;
      job = std::move(pending_.back());
      pending_.pop_back();
      building_.push_back(job.id);
    }
    const std::shared_ptr<const CachedGrid> grid = grids_.Grid(job.id.path);
    const bool changed = job.identity && grid->identity != job.identity;
    std::shared_ptr<const ChunkMesh> mesh;
    if (!changed) {
      mesh = std::make_shared<const ChunkMesh>(BuildChunkMesh(
          grid->state, grid->storedBlocks, job.id.chunk, job.id.level, job.borderFloors));
    }

    const std::lock_guard lock(mutex_);
    building_.erase(std::find(building_.begin(), building_.end(), job.id));
    if (stop.stop_requested()) return;
    built_.push_back({std::move(job.id), std::move(mesh), changed});
  }
}
