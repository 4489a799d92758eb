#pragma once
// Copies of the newest history rows, numbered by absolute line, from which the
// screen diff writes the scrolls a client has not seen yet. The store keeps
// its own link and cluster tables and shares the Screen's style table: a row
// with ids is copied with them translated, a row without ids shares the
// history row's storage (a later change of the history row copies it first),
// so a stored row does not depend on later changes of the Screen. Its rows are kept as the Screen's history
// keeps its own (packed, once pack_pending() has run). It is shared by the
// host terminal and every state made from it, behind a mutex
// (SharedScrollbackStore).

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vt/src/screen/diff/history_store.hpp"
#include "vt/src/screen/grid/copy_rows.hpp"
#include "vt/src/screen/grid/row.hpp"
#include "vt/src/screen/history/history.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

class ScrollbackStore final : public HistoryStore {
 public:
  // Link and cluster entries below which the tables are never compacted:
  // compacting smaller tables would cost more than the memory it frees.
  static constexpr std::uint64_t kCompactLinkFloor = 2048;
  static constexpr std::uint64_t kCompactClusterFloor = 4096;

  // Handles of the style table the store holds (its tables and its rows').
  static constexpr long kStyleTableHandles = Screen::kStyleTableHandles + 1;

  explicit ScrollbackStore(std::uint64_t limit, HistoryForm form = HistoryForm::Packed);

  // Restart from the Screen's current position, holding no rows.
  void reset(const Screen& screen);
  void set_limit(std::uint64_t limit);
  // Copy the rows that entered the Screen's history since the last update.
  void update(const Screen& screen);
  // Drop table entries no stored row uses.
  void compact();
  // Packs the stored rows that wait plain (all but the newest).
  void pack_pending() { ring_.pack_pending(); }
  // Packs the rows that already waited at the last call (History::pack_settled).
  void pack_settled() { ring_.pack_settled(); }
  // Marks the style ids the store holds (its plain rows').
  void mark_styles(StyleMarks& marks) const {
    ring_.mark_styles(marks);
    tables_.mark_styles(marks);
  }

  // HistoryStore
  std::uint64_t line_count() const override { return line_count_; }
  std::int32_t row_width() const override { return row_width_; }
  const Screen& tables() const override { return tables_; }
  HistoryWindow window(std::uint64_t from, std::uint64_t to) const override;

  std::uint64_t limit() const { return limit_; }
  const History& ring() const { return ring_; }
  std::uint64_t seen_history_len() const { return seen_history_len_; }
  std::uint64_t links_after_compaction() const { return links_after_compaction_; }
  std::uint64_t clusters_after_compaction() const { return clusters_after_compaction_; }
  std::uint64_t compactions() const { return compactions_; }

 private:
  History ring_;  // oldest first
  Screen tables_;
  std::uint64_t line_count_ = 0;
  std::uint64_t limit_ = 0;
  std::uint64_t seen_history_len_ = 0;
  std::uint64_t links_after_compaction_ = 0;
  std::uint64_t clusters_after_compaction_ = 0;
  std::uint64_t compactions_ = 0;
  std::int32_t row_width_ = 0;
  // Kept between updates for their storage; cleared at the start of each.
  CopyCaches caches_;
};

class SharedScrollbackStore;

// Holds the store's lock for one operation. When the holder fails (an
// exception leaves while the guard is alive) the store is marked, and the
// next guard replaces it by an empty one before handing it out, so a half
// changed store is never used.
class ScrollbackStoreGuard {
 public:
  explicit ScrollbackStoreGuard(SharedScrollbackStore& shared);
  ~ScrollbackStoreGuard();
  ScrollbackStoreGuard(const ScrollbackStoreGuard&) = delete;
  ScrollbackStoreGuard& operator=(const ScrollbackStoreGuard&) = delete;

  ScrollbackStore& store();
  ScrollbackStore* operator->() { return &store(); }

 private:
  SharedScrollbackStore& shared_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_start_;
};

class SharedScrollbackStore {
 public:
  explicit SharedScrollbackStore(std::uint64_t limit, HistoryForm form = HistoryForm::Packed)
      : store_(limit, form) {}
  ScrollbackStoreGuard lock() { return ScrollbackStoreGuard(*this); }
  // Whether a failed holder left the store to be rebuilt.
  bool failed() const { return failed_; }

 private:
  friend class ScrollbackStoreGuard;
  std::mutex mutex_;
  ScrollbackStore store_;
  bool failed_ = false;
};

}  // namespace quenlar
