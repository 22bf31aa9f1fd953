#include "world/chunk_cache.h"

#include <utility>

ChunkCache::ChunkCache(std::size_t byteBudget) : byteBudget_(byteBudget) {}

std::shared_ptr<const ChunkMesh> ChunkCache::Find(const ChunkId& id) {
  const auto found = index_.find(id);
  if (found == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->mesh;
}

std::vector<ChunkId> ChunkCache::Put(const ChunkId& id, std::shared_ptr<const ChunkMesh> mesh) {
  if (const auto found = index_.find(id); found != index_.end()) Drop(found->second);
  bytes_ += mesh->Bytes();
  entries_.push_front({id, std::move(mesh)});
  index_.emplace(id, entries_.begin());
  std::vector<ChunkId> dropped;
  while (bytes_ > byteBudget_ && entries_.size() > 1) {
    dropped.push_back(entries_.back().id);
    Drop(std::prev(entries_.end()));
  }
  return dropped;
}

void ChunkCache::Drop(Entries::iterator entry) {
  bytes_ -= entry->mesh->Bytes();
  index_.erase(entry->id);
  entries_.erase(entry);
}
