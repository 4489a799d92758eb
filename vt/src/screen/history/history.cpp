/*
 * Moves rows from plain to packed form, reads them back and remaps their ids. Rows enter pending_
 * through push_back, and pack_over_budget or pack_pending_but moves the oldest through
 * pack_oldest_pending into packed_, with attributes_ counting the sets each record uses; pop_front
 * ends those uses again. row() gives copies, and read() gives views that decode packed records
 * into buffers sized in advance.
 */
#include "vt/src/screen/history/history.hpp"

#include <algorithm>
#include <span>

namespace quenlar {

void History::pack_over_budget() {
  if (form_ == HistoryForm::Plain) return;
  // Packs down to half the budget: 150000 stops at 75000 stored cells. Budget 0 packs until only
  // the newest row is left.
  const std::size_t keep = pending_budget_ / 2;
  while (pending_.size() > 1 && (pending_cells_ > keep || pending_budget_ == 0)) pack_oldest_pending();
  packed_.compress_cold();
}

void History::pack_oldest_pending() {
  Row& oldest = pending_.front();
  // record_ is reused from row to row, so it is cleared first and holds this row's record alone.
  record_.clear();
  pack_row(oldest, styles(), attributes_, scratch_, record_);
  packed_.push_back(record_);
  // The loop keeps more than one pending row, so this one is not the newest and its cells were
  // counted.
  pending_cells_ -= std::min(pending_cells_, oldest.extent());
  pending_.pop_front();
}

void History::release_unshared_parked() {
  // Parked rows held alone now wait for nothing; those still shared cost
  // nothing.
  const std::size_t parked = parked_.size();
  // One turn of the ring: shared rows go back in their order; rows held alone are dropped, and
  // their storage goes with them.
  for (std::size_t i = 0; i < parked; ++i) {
    Row row = std::move(parked_.front());
    parked_.pop_front();
    if (!row.owns_storage()) parked_.push_back(std::move(row));
  }
  parked_.shrink();
}

void History::pack_pending_but(std::size_t newest) {
  release_unshared_parked();
  // Parked rows are let go of even in the Plain form.
  if (form_ == HistoryForm::Plain) return;
  while (pending_.size() > std::max<std::size_t>(newest, 1)) pack_oldest_pending();
  pending_.shrink();
  packed_.compress_cold();
}

void History::pack_pending() { pack_pending_but(1); }

void History::pack_settled() {
  // The rows appended since the last call wait for the next one (those of
  // them still here: the limit may have dropped some again).
  const std::uint64_t arrived = pushed_ - pushed_at_settled_;
  // If 10 rows arrived but trimming left 4 pending, those 4 stay plain.
  pushed_at_settled_ = pushed_;
  pack_pending_but(static_cast<std::size_t>(std::min<std::uint64_t>(arrived, pending_.size())));
}

Row History::pop_front() {
  --size_;
  // Packed rows are always older than plain ones, so the oldest row is packed whenever any row is.
  if (!packed_.empty()) {
    release_row(packed_[0], attributes_);
    packed_.pop_front();
    return Row();
  }
  Row oldest = std::move(pending_.front());
  pending_.pop_front();
  // The newest row's cells are not counted, so nothing is taken off when it was the last row.
  if (!pending_.empty()) pending_cells_ -= std::min(pending_cells_, oldest.extent());
  return oldest;
}

void History::push_copy_within(const Row& row, std::size_t limit) {
  // Storage is reused only when every row is plain and the oldest is not the newest.
  if (size_ >= limit && packed_.empty() && pending_.size() > 1) {
    const Row& oldest = pending_.front();
    const std::size_t room = oldest.capacity();
    // Room 30 for 10 cells fits (30 ≤ 36); room 40 does not, so the row comes in as a compacted
    // copy.
    if (oldest.owns_storage() && room >= row.extent() && storage_fits(room, row.extent())) {
      Row copy = pop_front();
      copy.copy_into_own_storage(row);
      push_back(std::move(copy));
      trim_to(limit);
      return;
    }
  }
  push_back(row.compacted());
  trim_to(limit);
}

void History::trim_to(std::size_t limit) {
  while (size() > limit) (void)pop_front();
}

void History::clear() {
  packed_.clear();
  pending_.clear();
  parked_.clear();
  attributes_.clear();
  size_ = 0;
  pending_cells_ = 0;
}

Row History::row(std::size_t i) const {
  if (i < packed_.size()) return unpack_row(packed_[i], attributes_, styles());
  return pending_[i - packed_.size()];
}

const Row* History::plain_row(std::size_t i) const {
  return i < packed_.size() ? nullptr : &pending_[i - packed_.size()];
}

DecodedRows History::read(std::size_t first, std::size_t count) const {
  DecodedRows out;
  const std::size_t end = std::min(first + count, size());
  if (first >= end) return out;
  // Room for every decoded cell first, so no view moves afterwards.
  std::size_t cells = 0;
  std::size_t packed = 0;
  // The first pass sizes cells_ and fills_ once, because the views point into them and a
  // reallocation would move their cells.
  for (std::size_t i = first; i < std::min(end, packed_.size()); ++i) {
    cells += packed_row_extent(packed_[i]);
    ++packed;
  }
  out.cells_.resize(cells);
  out.fills_.resize(packed);
  out.views_.reserve(end - first);
  std::size_t at = 0;
  std::size_t decoded = 0;
  for (std::size_t i = first; i < end; ++i) {
    // Plain rows are viewed where they are, and nothing is copied.
    if (const Row* plain = plain_row(i)) {
      out.views_.emplace_back(*plain);
      continue;
    }
    const std::span<const std::uint8_t> record = packed_[i];
    const PackedRowShape shape = packed_row_shape(record, attributes_, styles());
    Cell* stored = out.cells_.data() + at;
    unpack_cells(record, attributes_, styles(), stored);
    out.fills_[decoded] = shape.fill;
    out.views_.emplace_back(stored, shape.extent, out.fills_[decoded], shape.width);
    at += shape.extent;
    ++decoded;
  }
  return out;
}

void History::remap_links(const IdRemap& remap) {
  // done marks each set whose link is already remapped, so a set that many records share is
  // changed only once; reindex() follows, since new links change the keys.
  std::vector<bool> done(attributes_.slots(), false);
  packed_.edit_records([&](std::span<std::uint8_t> record) { remap_row_links(record, attributes_, done, remap); });
  attributes_.reindex();
  pending_.for_each([&](Row& row) { remap_row_link_styles(row, styles(), remap); });
}

void History::remap_clusters(const IdRemap& remap) {
  packed_.edit_records([&](std::span<std::uint8_t> record) { remap_row_clusters(record, remap); });
  pending_.for_each([&](Row& row) { remap_row_cluster_ids(row, remap); });
}

std::size_t History::storage_bytes() const {
  std::size_t bytes = packed_.storage_bytes() + attributes_.storage_bytes() + scratch_.clusters.capacity() +
                      scratch_.text.capacity() + scratch_.runs.capacity() + record_.capacity();
  // Counts the Row slots of both rings, then the cell storage each row holds.
  bytes += (pending_.slots() + parked_.slots()) * sizeof(Row);
  pending_.for_each([&](const Row& row) { bytes += row.capacity() * sizeof(Cell); });
  parked_.for_each([&](const Row& row) { bytes += row.capacity() * sizeof(Cell); });
  return bytes;
}

bool operator==(const History& a, const History& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Rows are compared by style value, since each history's ids refer to its own table.
    if (!same_row_styles(a.row(i), a.styles(), b.row(i), b.styles())) return false;
  }
  return true;
}

}  // namespace quenlar
