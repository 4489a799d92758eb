// The scrollback store: following the Screen's history, the window the diff
// reads, compaction of its tables, and the rebuild after a failed holder.

#include "src/state/scrollback_store.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace quenlar {

namespace {

// A 1 x 1 Screen used for its link and cluster tables only.
Screen new_tables() {
  Screen s(1, 1);
  s.queues.events.clear();
  return s;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum < a ? ~std::uint64_t{0} : sum;
}

}  // namespace

ScrollbackStore::ScrollbackStore(std::uint64_t limit, HistoryForm form)
    : ring_(form), tables_(new_tables()), limit_(limit) {}

void ScrollbackStore::reset(const Screen& screen) {
  ring_.clear();
  ring_.set_styles(screen.style_table());
  line_count_ = screen.content.history_lines;
  seen_history_len_ = screen.content.history.size();
  row_width_ = screen.cols();
  tables_ = new_tables();
  tables_.share_styles(screen);
  links_after_compaction_ = 0;
  clusters_after_compaction_ = 0;
}

void ScrollbackStore::set_limit(std::uint64_t limit) {
  limit_ = limit;
  ring_.trim_to(static_cast<std::size_t>(limit_));
}

void ScrollbackStore::update(const Screen& screen) {
  const std::uint64_t lines = screen.content.history_lines;
  if (screen.cols() != row_width_ || lines < line_count_) {
    reset(screen);
    return;
  }
  const History& history = screen.content.history;
  const std::uint64_t k = lines - line_count_;
  const std::uint64_t h = history.size();

  const bool more_than_kept = k > h;
  const bool lost_otherwise = h < std::min(saturating_add(seen_history_len_, k), screen.content.history_limit);
  const bool replace_all = more_than_kept || lost_otherwise || k >= limit_;

  tables_.features.link_ids = screen.features.link_ids;
  caches_.clear();
  const std::uint64_t width = static_cast<std::uint64_t>(std::max(screen.cols(), 0));
  const std::uint64_t n = std::min({k, h, limit_});
  // A history row that is still plain is shared, not copied, when it has no
  // ids; a packed one is read back first.
  auto copy_history_row = [&](std::uint64_t i, Row& out) {
    const auto index = static_cast<std::size_t>(i);
    if (const Row* plain = history.plain_row(index)) {
      copy_row_from(screen, tables_, *plain, width, out, caches_);
    } else {
      copy_row_from(screen, tables_, history.row(index), width, out, caches_);
    }
  };

  if (replace_all) {
    // Every stored row gives way to the newest n history rows.
    ring_.clear();
  } else if (k < h && !ring_.empty()) {
    // The newest stored row was the newest history row at the last update
    // and may have changed since (its Wrapped flag, a joined mark).
    copy_history_row(h - k - 1, ring_.back());
  }
  for (std::uint64_t i = h - n; i < h; ++i) {
    Row row;
    copy_history_row(i, row);
    ring_.push_back(std::move(row));
  }
  ring_.trim_to(static_cast<std::size_t>(limit_));

  line_count_ = lines;
  seen_history_len_ = h;

  const std::uint64_t links = tables_.tables.links.uris.size();
  const std::uint64_t clusters = tables_.tables.clusters.entries.size();
  if (links > std::max(kCompactLinkFloor, 2 * links_after_compaction_) ||
      clusters > std::max(kCompactClusterFloor, 2 * clusters_after_compaction_)) {
    compact();
  }
}

void ScrollbackStore::compact() {
  Screen fresh = new_tables();
  fresh.share_styles(tables_);
  fresh.features.link_ids = tables_.features.link_ids;
  caches_.clear();
  ring_.remap_links([&](std::uint32_t id) { return translate_link_id(tables_, fresh, id, caches_.links); });
  ring_.remap_clusters([&](std::uint32_t id) { return translate_cluster_id(tables_, fresh, id, caches_.clusters); });
  links_after_compaction_ = fresh.tables.links.uris.size();
  clusters_after_compaction_ = fresh.tables.clusters.entries.size();
  tables_ = std::move(fresh);
  ++compactions_;
}

HistoryWindow ScrollbackStore::window(std::uint64_t from, std::uint64_t to) const {
  const std::uint64_t base = line_count_ - ring_.size();
  const std::uint64_t oldest_kept = to > limit_ ? to - limit_ : 0;
  const std::uint64_t first = std::min(std::max({from, base, oldest_kept}), to);
  HistoryWindow out;
  out.first = first;
  if (to <= line_count_ && first >= base) {
    out.rows = ring_.read(static_cast<std::size_t>(first - base), static_cast<std::size_t>(to - first));
  }
  return out;
}

ScrollbackStoreGuard::ScrollbackStoreGuard(SharedScrollbackStore& shared)
    : shared_(shared), lock_(shared.mutex_), exceptions_at_start_(std::uncaught_exceptions()) {
  if (shared_.failed_) {
    shared_.store_ = ScrollbackStore(shared_.store_.limit());
    shared_.failed_ = false;
  }
}

ScrollbackStoreGuard::~ScrollbackStoreGuard() {
  // Leaving through an exception: the operation may have stopped half way.
  if (std::uncaught_exceptions() > exceptions_at_start_) shared_.failed_ = true;
}

ScrollbackStore& ScrollbackStoreGuard::store() { return shared_.store_; }

}  // namespace quenlar
