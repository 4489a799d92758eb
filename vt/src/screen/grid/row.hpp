#pragma once
// A row of cells that stores only what was written.
//
// A Row has a width (its number of cells) and stores its first extent()
// cells; every cell from the extent on reads as the row's fill, the blank that
// erased it (a space with the erase background). Blanking a row, or its end,
// is O(1), and copying, scrolling and comparing touch only the stored cells.
//
// The stored cells live in shared storage: copying a Row copies a handle, and
// the first write to storage that another handle also holds clones it (only
// the stored cells). Writes go through the mutating members, which make the
// storage the row's own first.
//
// Two rows are equal when every cell of their width is equal, however much
// each stores. Storage shared between two rows means equal stored cells;
// storage is shared across Screens only by rows without link or cluster ids,
// and only between Screens that share a style table, so shared rows are equal
// in meaning too.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>

#include "base/src/check.hpp"
#include "vt/src/screen/grid/cell.hpp"
#include "vt/src/screen/grid/style_table.hpp"

namespace quenlar {

// Reference-counted storage for the cells of one row: a header and
// capacity() cells in one allocation. The cells are not initialised: a row
// writes each one before it counts it as stored.
class RowCells {
 public:
  RowCells() = default;
  explicit RowCells(std::uint32_t capacity);
  RowCells(const RowCells& other) noexcept;
  RowCells(RowCells&& other) noexcept : header_(other.header_) { other.header_ = nullptr; }
  RowCells& operator=(const RowCells& other) noexcept;
  RowCells& operator=(RowCells&& other) noexcept {
    if (this != &other) {
      release();
      header_ = other.header_;
      other.header_ = nullptr;
    }
    return *this;
  }
  ~RowCells() { release(); }

  Cell* data() const { return header_ == nullptr ? nullptr : reinterpret_cast<Cell*>(header_ + 1); }
  std::uint32_t capacity() const { return header_ == nullptr ? 0 : header_->capacity; }
  // No other handle holds this storage.
  bool unique() const { return header_ != nullptr && header_->refs.load(std::memory_order_acquire) == 1; }
  void swap(RowCells& other) noexcept {
    Header* h = header_;
    header_ = other.header_;
    other.header_ = h;
  }

 private:
  struct Header {
    explicit Header(std::uint32_t cells) : refs(1), capacity(cells) {}
    std::atomic<std::uint32_t> refs;
    std::uint32_t capacity;
  };
  static_assert(sizeof(Header) % alignof(Cell) == 0);
  // Rows move on every scrolled line, mostly onto handles that hold nothing:
  // only a handle that holds storage takes the call.
  void release() noexcept {
    if (header_ != nullptr) drop_reference();
  }
  void drop_reference() noexcept;

  Header* header_ = nullptr;
};

class Row {
 public:
  // Reads cells by index, so the cells past the extent read as the fill.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Cell;
    using difference_type = std::ptrdiff_t;
    using pointer = const Cell*;
    using reference = const Cell&;
    const_iterator() = default;
    const_iterator(const Row* row, std::size_t i) : row_(row), i_(i) {}
    const Cell& operator*() const { return (*row_)[i_]; }
    const Cell* operator->() const { return &(*row_)[i_]; }
    const Cell& operator[](difference_type n) const { return (*row_)[i_ + static_cast<std::size_t>(n)]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { const_iterator t = *this; ++i_; return t; }
    const_iterator& operator--() { --i_; return *this; }
    const_iterator operator--(int) { const_iterator t = *this; --i_; return t; }
    const_iterator& operator+=(difference_type n) { i_ += static_cast<std::size_t>(n); return *this; }
    const_iterator& operator-=(difference_type n) { i_ -= static_cast<std::size_t>(n); return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

   private:
    const Row* row_ = nullptr;
    std::size_t i_ = 0;
  };

  Row() = default;
  Row(const Row&) = default;
  Row& operator=(const Row&) = default;
  // A row moved from is left empty. Rows move on every scrolled line (into
  // the history, and back as the storage of a new line), so the fields move
  // one by one rather than through swaps.
  Row(Row&& other) noexcept
      : cells_(std::move(other.cells_)), fill_(other.fill_), extent_(other.extent_), width_(other.width_),
        summary_(other.summary_) {
    other.leave_empty();
  }
  Row& operator=(Row&& other) noexcept {
    if (this != &other) {
      cells_ = std::move(other.cells_);
      fill_ = other.fill_;
      extent_ = other.extent_;
      width_ = other.width_;
      summary_ = other.summary_;
      other.leave_empty();
    }
    return *this;
  }
  // `width` cells, each `fill`; nothing is stored.
  explicit Row(std::size_t width, const Cell& fill = kBlankCell);
  // These cells, all stored, with a blank fill.
  Row(std::initializer_list<Cell> cells);
  // The first `width` cells are `cells` (cut to width), the rest `fill`.
  Row(std::span<const Cell> cells, std::size_t width, const Cell& fill = kBlankCell);

  // --- reading ---------------------------------------------------------------
  std::size_t size() const { return width_; }
  bool empty() const { return width_ == 0; }
  const Cell& operator[](std::size_t c) const { return c < extent_ ? cells_.data()[c] : fill_; }
  const Cell& front() const { return (*this)[0]; }
  const Cell& back() const { return (*this)[width_ - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, width_); }
  // The cells from here on read as fill().
  std::size_t extent() const { return extent_; }
  const Cell& fill() const { return fill_; }
  // The stored cells.
  std::span<const Cell> written() const { return {cells_.data(), extent_}; }
  const Cell* data() const { return cells_.data(); }
  std::size_t capacity() const { return cells_.capacity(); }
  // Some cell carries a link or a cluster id. The answer is kept until the
  // next write, so asking again about an unchanged row costs nothing.
  bool holds_ids() const { return (summary() & kSummaryIds) != 0; }
  // Some cell has a spare style (StyleTable), whose entry costs as much as
  // the cell again. Kept with holds_ids().
  bool holds_spare_styles() const { return (summary() & kSummarySpare) != 0; }
  // Marks the style ids of the fill and the stored cells.
  void mark_styles(StyleMarks& marks) const {
    marks.mark(fill_.style());
    marks.mark_cells(cells_.data(), extent_);
  }
  // Same storage, extent, width and fill: the same cells without comparing.
  bool shares_cells_with(const Row& other) const {
    return cells_.data() == other.cells_.data() && extent_ == other.extent_ && width_ == other.width_ &&
           fill_ == other.fill_;
  }

  // --- writing ---------------------------------------------------------------
  // Cells [0, end) stored in the row's own storage (the cells from the old
  // extent on take the fill); end is at most size(). Returns the cells.
  Cell* write_cells(std::size_t end) { return open_run(end, end); }
  Cell& operator[](std::size_t c) { return write_cells(c + 1)[c]; }
  Cell& back() { return (*this)[width_ - 1]; }
  // The whole row stored, as a plain array of cells.
  Cell* begin() { return write_cells(width_); }
  Cell* end() { return begin() + width_; }
  // For a run of writes from `from` up to at most `end`: the storage is the
  // row's own with room for `end` cells and [0, from) is stored. The caller
  // writes [from, k) and then calls note_written(k). The caller keeps
  // from <= end <= size(): a row narrowed by resize keeps its larger storage,
  // so the fast path below would take an end past the width.
  Cell* open_run(std::size_t from, std::size_t end) {
    debug_check(from <= end && end <= width_, "a run of cells past the row's width");
    if (end <= cells_.capacity() && cells_.unique()) {
      note_changed();
      Cell* cells = cells_.data();
      while (extent_ < from) cells[extent_++] = fill_;
      return cells;
    }
    return store_through(from, end);
  }
  // As open_run, for a run of cells that carry no cluster id and the style
  // `style`: what the row knew of its ids stays true, so printing plain text
  // leaves nothing for holds_ids() to look at again.
  Cell* open_text_run(std::size_t from, std::size_t end, StyleId style) {
    const std::uint8_t known = summary_;
    Cell* cells = open_run(from, end);
    summary_ = known == kSummaryUnknown ? kSummaryUnknown : static_cast<std::uint8_t>(known | summary_bits(style));
    return cells;
  }
  // Right after open_text_run and the note_written that ended its run: the
  // next run of the same kind from there up to `end`, in the same storage
  // when it has the room (nullptr when not: open_text_run again). Text
  // printed with a few changes of the pen goes on without asking again
  // whether the storage is the row's own.
  Cell* extend_text_run(std::size_t end, StyleId style) {
    if (end > cells_.capacity()) return nullptr;
    if (summary_ != kSummaryUnknown) summary_ = static_cast<std::uint8_t>(summary_ | summary_bits(style));
    return cells_.data();
  }
  // Stores `extent` cells (at most size()) in storage of the row's own,
  // leaving their values to the caller, who writes every one of them: for
  // rows read back from a packed form.
  Cell* overwrite_stored(std::size_t extent);
  // Lets go of the storage: every cell reads as the fill.
  void release_storage() {
    cells_ = RowCells();
    extent_ = 0;
    note_changed();
  }
  // Whether the storage is this row's alone (and so reused by its writes).
  bool owns_storage() const { return cells_.unique(); }
  void note_written(std::size_t end) {
    debug_check(end <= width_, "cells written past the row's width");
    if (end > extent_) extent_ = static_cast<std::uint32_t>(end);
  }
  // Cells [from, to) become `blank`. Up to the end of the row this only
  // moves the extent (and the fill).
  void blank(std::size_t from, std::size_t to, const Cell& blank);
  // Every cell becomes `fill`.
  void fill_with(const Cell& fill) {
    // Storage that another row holds stays with it; this row's own is kept
    // for the next writes.
    if (!cells_.unique()) cells_ = RowCells();
    extent_ = 0;
    fill_ = fill;
    // Nothing is stored: the fill alone says what the row holds.
    summary_ = static_cast<std::uint8_t>(kSummaryKnown | summary_bits(fill.style()) |
                                         (fill.has_cluster() ? kSummaryIds : 0));
  }
  // No cells left, as vector::clear.
  void clear() { assign(0, kBlankCell); }
  // One more cell at the end, stored; one cell fewer.
  void push_back(const Cell& cell);
  void pop_back() { resize(width_ - 1); }
  // As vector::assign and vector::resize.
  void assign(std::size_t width, const Cell& fill) {
    width_ = static_cast<std::uint32_t>(width);
    fill_with(fill);
  }
  void resize(std::size_t width, const Cell& pad = kBlankCell);
  // A copy whose storage holds just the stored cells.
  Row compacted() const;
  // Becomes a copy of `other` (width, fill, stored cells) in this row's own
  // storage, which has room for other.extent() cells: the compacted copy
  // without an allocation.
  void copy_into_own_storage(const Row& other) {
    debug_check(owns_storage() && capacity() >= other.extent_, "a copy into storage without room");
    if (other.extent_ > 0) std::memcpy(static_cast<void*>(cells_.data()), other.cells_.data(), other.extent_ * sizeof(Cell));
    fill_ = other.fill_;
    extent_ = other.extent_;
    width_ = other.width_;
    summary_ = other.summary_;
  }
  // The storage holds more than a growth step beyond the stored cells.
  bool storage_oversized() const;
  // Scrolling and rotating the grid swap rows by the hundred: inline.
  void swap(Row& other) noexcept {
    cells_.swap(other.cells_);
    std::swap(fill_, other.fill_);
    std::swap(extent_, other.extent_);
    std::swap(width_, other.width_);
    std::swap(summary_, other.summary_);
  }

  friend bool operator==(const Row& a, const Row& b);

 private:
  // The slow part of open_run: own storage with room for `end` cells and
  // [0, from) stored.
  Cell* store_through(std::size_t from, std::size_t end);
  void reallocate(std::size_t capacity);
  void note_changed() { summary_ = kSummaryUnknown; }
  std::uint8_t summary() const;
  static std::uint8_t summary_bits(StyleId style) {
    return static_cast<std::uint8_t>(((style & kLinkStyleTag) != 0 ? kSummaryIds : 0) |
                                     ((style & kSpareStyleTag) != 0 ? kSummarySpare : 0));
  }
  // What a default-constructed row holds, the storage already given away.
  void leave_empty() {
    fill_ = kBlankCell;
    extent_ = 0;
    width_ = 0;
    summary_ = kSummaryKnown;
  }

  // What the row's cells carry, as bits: kSummaryKnown once looked at.
  static constexpr std::uint8_t kSummaryUnknown = 0;
  static constexpr std::uint8_t kSummaryKnown = 1;
  static constexpr std::uint8_t kSummaryIds = 2;
  static constexpr std::uint8_t kSummarySpare = 4;

  RowCells cells_;
  Cell fill_ = kBlankCell;
  std::uint32_t extent_ = 0;
  std::uint32_t width_ = 0;
  // holds_ids() and holds_spare_styles(), or unknown; read and set through
  // atomic_ref, since rows of a snapshot may be asked from more than one
  // thread.
  mutable std::uint8_t summary_ = kSummaryKnown;
};

inline void swap(Row& a, Row& b) noexcept { a.swap(b); }

// A read-only view of a row (or of a plain array of cells, all stored): the
// rows the screen diff compares and draws, from the grid or the history store.
//
// It reads the row where it stands: the cells in the row's storage and the
// fill in the Row itself. So a view lives only while its row stays where it
// is and unchanged: within one diff or redraw of Screens that nothing changes
// meanwhile, or a history window read under the store's lock. A move of the
// row (scrolling moves rows, a vector may move them all) leaves the view
// reading the fill of the row moved from, and a write may change or free its
// cells. Views are passed by value and never kept.
class RowView {
 public:
  RowView() = default;
  // `extent` cells at `cells`, then `fill` up to `width`.
  RowView(const Cell* cells, std::size_t extent, const Cell& fill, std::size_t width)
      : cells_(cells), fill_(&fill), extent_(extent), width_(width) {}
  RowView(const Row& row)  // NOLINT: implicit, as a span is from a vector
      : cells_(row.data()), fill_(&row.fill()), extent_(row.extent()), width_(row.size()) {}
  RowView(std::span<const Cell> cells)  // NOLINT
      : cells_(cells.data()), fill_(&kBlankCell), extent_(cells.size()), width_(cells.size()) {}

  std::size_t size() const { return width_; }
  bool empty() const { return width_ == 0; }
  std::size_t extent() const { return extent_; }
  const Cell& fill() const { return *fill_; }
  const Cell& operator[](std::size_t c) const { return c < extent_ ? cells_[c] : *fill_; }
  const Cell& back() const { return (*this)[width_ - 1]; }
  // The first n cells (all of them when n is larger).
  RowView first(std::size_t n) const {
    RowView v = *this;
    if (n < width_) {
      v.width_ = n;
      if (v.extent_ > n) v.extent_ = n;
    }
    return v;
  }
  std::span<const Cell> written() const { return {cells_, extent_}; }
  // The same stored cells, extent, width and fill.
  bool same_cells(const RowView& other) const {
    return cells_ == other.cells_ && extent_ == other.extent_ && width_ == other.width_ && *fill_ == *other.fill_;
  }

 private:
  const Cell* cells_ = nullptr;
  const Cell* fill_ = &kBlankCell;
  std::size_t extent_ = 0;
  std::size_t width_ = 0;
};

// n blank cells (n is never negative; a negative n gives an empty row).
Row blank_row(std::int32_t n);

}  // namespace quenlar
