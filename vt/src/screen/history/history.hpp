#pragma once
// Rows that have left the screen, oldest first, kept at the cost of what they
// hold: each row is packed (row_codec.hpp) into a queue of records, with its
// attribute runs referring to a table of the sets in use, and the blocks of
// records older than the newest few hundred kilobytes are compressed where
// that pays (packed_rows.hpp).
//
// Rows arrive plain and wait plain until they are packed: the newest row
// always (it may still change: its soft wrap, a mark joining its last cell),
// and the rows since the last pack_pending(), as long as they hold no more
// than the pending budget. So a flood of output whose rows the limit drops
// again soon costs no packing for them, and the host packs what stays once
// per frame.
//
// The plain form keeps every row plain: the reference that tests compare the
// packed form with.
//
// The style ids of the rows' cells refer to the history's StyleTable, the
// table of the Screen that holds it; packed rows keep their styles by value
// and find their ids again when they are read.
//
// Reading a packed row decodes it (a compressed block through a cache of one
// block), so a History is read from one thread at a time, as the Screen that
// holds it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "vt/src/screen/grid/row.hpp"
#include "vt/src/screen/history/attribute_table.hpp"
#include "vt/src/screen/history/decoded_rows.hpp"
#include "vt/src/screen/history/packed_rows.hpp"
#include "vt/src/screen/history/row_codec.hpp"
#include "vt/src/screen/history/row_ring.hpp"

namespace quenlar {

enum class HistoryForm : std::uint8_t {
  Packed,
  Plain,  // nothing is ever packed: the reference form
};

class History {
 public:
  // Stored cells that the plain rows waiting to be packed may hold: about
  // 4 MiB when each cell has a spare style of its own (24 bytes with its
  // entry), 1.2 MiB of plain cells. Past it the oldest of them are packed
  // until half of it is left.
  static constexpr std::size_t kPendingCellBudget = 150000;

  // A plain row keeps storage for its stored cells only, at most this many
  // times over and this many cells more; a row that holds far more (cut
  // short by an erase, or a short line in the storage of a long one) comes
  // in as a copy.
  static constexpr std::size_t kRowSlack = 2;
  static constexpr std::size_t kRowSlackCells = 16;
  static bool storage_fits(std::size_t capacity, std::size_t cells) {
    return capacity <= kRowSlack * cells + kRowSlackCells;
  }

  // Reads a row by index, for loops over every row (tests, invariants).
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Row;
    const_iterator() = default;
    const_iterator(const History* h, std::size_t i) : h_(h), i_(i) {}
    Row operator*() const { return h_->row(i_); }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator t = *this;
      ++i_;
      return t;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

   private:
    const History* h_ = nullptr;
    std::size_t i_ = 0;
  };

  // A history with a style table of its own, made when first needed (a
  // Screen gives it its table).
  History() = default;
  explicit History(HistoryForm form, std::shared_ptr<StyleTable> styles = std::make_shared<StyleTable>())
      : styles_(std::move(styles)), form_(form) {}

  // An empty history with the form, budget and style table of `other`.
  static History like(const History& other) {
    History h(other.form_, other.style_table());
    h.pending_budget_ = other.pending_budget_;
    h.packed_.set_hot_bytes(other.packed_.hot_bytes());
    return h;
  }

  // The table that the style ids of the rows refer to. Changed only on an
  // empty history.
  StyleTable& styles() const { return *style_table(); }
  const std::shared_ptr<StyleTable>& style_table() const {
    if (!styles_) styles_ = std::make_shared<StyleTable>();
    return styles_;
  }
  void set_styles(std::shared_ptr<StyleTable> styles) { styles_ = std::move(styles); }
  // Marks the style ids of the plain rows (the packed ones hold none).
  void mark_styles(StyleMarks& marks) const {
    pending_.for_each([&](const Row& row) { row.mark_styles(marks); });
  }

  HistoryForm form() const { return form_; }
  // Changing the form packs nothing at once; Plain unpacks nothing either,
  // so it is set on an empty history.
  void set_form(HistoryForm form) { form_ = form; }
  // The plain rows' budget in stored cells; 0 packs every row but the newest
  // as soon as the next one arrives.
  void set_pending_budget(std::size_t cells) { pending_budget_ = cells; }
  // Bytes of the newest packed rows kept uncompressed (PackedRows::kHotBytes).
  void set_hot_bytes(std::size_t bytes) { packed_.set_hot_bytes(bytes); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Appends the newest row.
  void push_back(Row&& row) {
    // The newest row so far is newest no more: its cells count against the
    // budget from now on.
    if (!pending_.empty()) pending_cells_ += pending_.back().extent();
    pending_.push_back(std::move(row));
    ++size_;
    ++pushed_;
    if (pending_cells_ > pending_budget_ || pending_budget_ == 0) pack_over_budget();
  }
  // Appends the newest row, moved out of `row`, and drops the oldest rows
  // beyond `limit`; when one of them was still plain and held its storage
  // alone, it comes back in `row`, so its storage serves again (else `row`
  // is left empty). Scrolling does this for every line, so the plain case is
  // written out here rather than through pop_front(): the call and the
  // returned row cost a tenth of the throughput of short lines.
  //
  // A plain row whose storage another holder shares (the scrollback store
  // keeps the newest rows of each chunk of output) waits among the parked
  // rows for that holder to let go, and then serves in its turn; so a flood
  // of short lines that scrolls more than the store keeps in one chunk does
  // not allocate a line's storage for every row the store held.
  void push_back_within(Row& row, std::size_t limit) {
    push_back(std::move(row));
    while (size_ > limit) {
      if (!packed_.empty()) {
        (void)pop_front();
        continue;
      }
      // Every row is plain, and the oldest is not the newest (the limit
      // keeps at least one row).
      Row& oldest = pending_.front();
      pending_cells_ -= std::min(pending_cells_, oldest.extent());
      if (oldest.owns_storage()) {
        row = std::move(oldest);
      } else if (oldest.data() != nullptr) {
        park(oldest);
      }
      pending_.pop_front();
      --size_;
    }
    if (row.data() == nullptr && !parked_.empty() && parked_.front().owns_storage()) {
      row = std::move(parked_.front());
      parked_.pop_front();
    }
  }
  // Appends a copy of `row` whose storage holds about its stored cells (see
  // Row::compacted) and drops the oldest rows beyond `limit`. The storage of
  // the oldest row, when it is plain, held alone and of about that size,
  // takes the copy, so scrolling a row that holds less than its storage
  // allocates nothing.
  void push_copy_within(const Row& row, std::size_t limit);
  // Drops the oldest row; returns it when it was still plain (its storage
  // can serve again), else an empty row.
  Row pop_front();
  // Drops the oldest rows beyond `limit`.
  void trim_to(std::size_t limit);
  void clear();

  // The newest row, which is always plain. Not on an empty history.
  Row& back() { return pending_.back(); }
  const Row& back() const { return pending_.back(); }

  // A copy of row i (0 the oldest).
  Row row(std::size_t i) const;
  // Row i where it is plain, else nullptr.
  const Row* plain_row(std::size_t i) const;
  // `count` rows from row `first` on, for drawing.
  DecodedRows read(std::size_t first, std::size_t count) const;

  // Packs every plain row but the newest, and lets go of the parked rows
  // that no other holder shares any more (their storage would only wait).
  void pack_pending();
  // The same for the plain rows that already waited at the last call: the
  // host calls this once per frame, so the rows of a flood that the limit
  // drops again before the next frame cost no packing.
  void pack_settled();

  // Gives every link id its new id, row by row from the oldest, each row's
  // cells in order, so the first use of an id decides its new number as a
  // walk over the cells would.
  void remap_links(const IdRemap& remap);
  // The same for cluster ids.
  void remap_clusters(const IdRemap& remap);

  // Heap bytes held.
  std::size_t storage_bytes() const;
  // Rows held packed (the rest are plain), and blocks of them compressed.
  std::size_t packed_rows() const { return packed_.size(); }
  std::size_t compressed_blocks() const { return packed_.compressed_blocks(); }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // The same rows, cell for cell and style for style, whatever their forms
  // and their tables.
  friend bool operator==(const History& a, const History& b);

 private:
  void pack_over_budget();
  void pack_oldest_pending();
  // Packs the plain rows but the newest `newest` (at least one stays).
  void pack_pending_but(std::size_t newest);
  void release_unshared_parked();
  // Keeps a plain row dropped while another holder shares its storage.
  void park(Row& row) {
    if (parked_.size() == kParkedRowLimit) parked_.pop_front();
    parked_.push_back(std::move(row));
  }

  // Rows parked at the most: as many as the scrollback store keeps of one
  // chunk of output (its default of 300 rows), and a little more.
  static constexpr std::size_t kParkedRowLimit = 512;

  mutable std::shared_ptr<StyleTable> styles_;  // made by style_table() when none was given
  PackedRows packed_;     // the older rows
  RowRing pending_;       // then the newest, plain
  RowRing parked_;        // dropped rows whose storage another holder shares, oldest first
  AttributeTable attributes_;
  PackScratch scratch_;
  std::vector<std::uint8_t> record_;
  std::size_t size_ = 0;           // rows in packed_ and pending_
  std::size_t pending_cells_ = 0;  // stored cells of pending_ but its newest row
  std::size_t pending_budget_ = kPendingCellBudget;
  std::uint64_t pushed_ = 0;             // rows appended so far
  std::uint64_t pushed_at_settled_ = 0;  // pushed_ at the last pack_settled()
  HistoryForm form_ = HistoryForm::Packed;
};

}  // namespace quenlar
