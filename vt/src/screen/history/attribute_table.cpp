#include "vt/src/screen/history/attribute_table.hpp"

namespace quenlar {

namespace {

// Rough heap cost of one entry of the index: the node with its key, value,
// link and cached hash, and its bucket.
constexpr std::size_t kIndexEntryBytes = 64;

}  // namespace

std::optional<std::uint32_t> AttributeTable::acquire(const Style& a) {
  if (last_index_ && a == last_) {
    ++uses_[*last_index_];
    return last_index_;
  }
  std::uint32_t index = 0;
  if (const auto it = index_.find(a); it != index_.end()) {
    index = it->second;
  } else if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
    sets_[index] = a;
    index_.emplace(a, index);
  } else if (sets_.size() < kMaxSets) {
    index = static_cast<std::uint32_t>(sets_.size());
    sets_.push_back(a);
    uses_.push_back(0);
    index_.emplace(a, index);
  } else {
    return std::nullopt;
  }
  ++uses_[index];
  last_ = a;
  last_index_ = index;
  return index;
}

void AttributeTable::release(std::uint32_t index) {
  if (--uses_[index] != 0) return;
  if (const auto it = index_.find(sets_[index]); it != index_.end() && it->second == index) index_.erase(it);
  free_.push_back(index);
  if (last_index_ == index) last_index_.reset();
}

void AttributeTable::reindex() {
  index_.clear();
  for (std::uint32_t i = 0; i < sets_.size(); ++i) {
    // A remap may make two sets equal; the first keeps the index entry and
    // the other stays valid for the runs that use it.
    if (uses_[i] != 0) index_.emplace(sets_[i], i);
  }
  last_index_.reset();
}

void AttributeTable::clear() {
  sets_.clear();
  uses_.clear();
  free_.clear();
  index_.clear();
  last_index_.reset();
}

std::size_t AttributeTable::storage_bytes() const {
  return sets_.capacity() * sizeof(Style) + uses_.capacity() * sizeof(std::uint32_t) +
         free_.capacity() * sizeof(std::uint32_t) + index_.size() * kIndexEntryBytes +
         index_.bucket_count() * sizeof(void*);
}

}  // namespace quenlar
