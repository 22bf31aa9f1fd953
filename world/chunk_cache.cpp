/*
 * Pairs a recency-ordered list with an index of iterators into it, so finding, promoting or
 * dropping a chunk scans nothing.
 */
#include "world/chunk_cache.h"

ChunkCache::ChunkCache(std::size_t byteBudget) : byteBudget_(byteBudget) {}

bool ChunkCache::Use(const ChunkId& id) {
  const auto found = index_.find(id);
  if (found == index_.end()) return false;
  // Relinks the node itself, so the iterator in index_ stays valid.
  entries_.splice(entries_.begin(), entries_, found->second);
  return true;
}

std::vector<ChunkId> ChunkCache::Put(const ChunkId& id, std::size_t bytes) {
  if (const auto found = index_.find(id); found != index_.end()) Drop(found->second);
  bytes_ += bytes;
  entries_.push_front({id, bytes});
  index_.emplace(id, entries_.begin());
  std::vector<ChunkId> dropped;
  // The newest chunk stays even if it alone exceeds the budget.
  while (bytes_ > byteBudget_ && entries_.size() > 1) {
    dropped.push_back(entries_.back().id);
    Drop(std::prev(entries_.end()));
  }
  return dropped;
}

void ChunkCache::Clear() {
  entries_.clear();
  index_.clear();
  bytes_ = 0;
}

void ChunkCache::Drop(Entries::iterator entry) {
  bytes_ -= entry->bytes;
  // Must precede the list erase, which destroys entry->id.
  index_.erase(entry->id);
  entries_.erase(entry);
}
