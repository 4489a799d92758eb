// Rows that store only what was written: storage, growth, copy on write,
// blanking and logical equality.

#include "vt/src/screen/grid/row.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace quenlar {

namespace {

// Storage grows in steps of this many cells, so a row that gains a cell at a
// time does not move on every write.
constexpr std::size_t kCellStep = 8;
// The first storage of a row: room for a short line at once, asked for with
// its 8-byte header in at most 120 bytes. The allocator keeps blocks that
// small (128 with its own word) in quick lists of their own, and short lines
// scrolling by take and give back one such block a line.
constexpr std::size_t kFirstCells = 14;
static_assert(8 + kFirstCells * sizeof(Cell) <= 120);

std::size_t round_up(std::size_t n) { return (n + kCellStep - 1) / kCellStep * kCellStep; }

}  // namespace

RowCells::RowCells(std::uint32_t capacity) {
  // The cells need no constructor: a Cell is a plain record, and a row
  // writes every cell before it reads it.
  void* p = ::operator new(sizeof(Header) + std::size_t{capacity} * sizeof(Cell));
  header_ = ::new (p) Header(capacity);
}

RowCells::RowCells(const RowCells& other) noexcept : header_(other.header_) {
  if (header_ != nullptr) header_->refs.fetch_add(1, std::memory_order_relaxed);
}

RowCells& RowCells::operator=(const RowCells& other) noexcept {
  if (header_ != other.header_) {
    RowCells copy(other);
    swap(copy);
  }
  return *this;
}

void RowCells::drop_reference() noexcept {
  // The only handle lets go without a locked decrement: no other handle
  // exists through which a reference could be taken meanwhile.
  if (header_->refs.load(std::memory_order_acquire) == 1 ||
      header_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header_->~Header();
    ::operator delete(static_cast<void*>(header_));
  }
  header_ = nullptr;
}

Row::Row(std::size_t width, const Cell& fill) : fill_(fill), width_(static_cast<std::uint32_t>(width)) {
  note_changed();
}

Row::Row(std::initializer_list<Cell> cells) : Row(std::span<const Cell>(cells.begin(), cells.size()), cells.size()) {}

Row::Row(std::span<const Cell> cells, std::size_t width, const Cell& fill) : Row(width, fill) {
  const std::size_t n = std::min(cells.size(), width);
  if (n == 0) return;
  cells_ = RowCells(static_cast<std::uint32_t>(n));
  std::copy_n(cells.data(), n, cells_.data());
  extent_ = static_cast<std::uint32_t>(n);
}

std::uint8_t Row::summary() const {
  std::atomic_ref<std::uint8_t> state(summary_);
  std::uint8_t known = state.load(std::memory_order_relaxed);
  if (known == kSummaryUnknown) {
    // One pass over the text and style words of every stored cell.
    std::uint32_t text = 0;
    std::uint32_t styles = 0;
    const Cell* cells = cells_.data();
    for (std::size_t i = 0; i < extent_; ++i) {
      text |= cells[i].text();
      styles |= cells[i].style();
    }
    known = static_cast<std::uint8_t>(kSummaryKnown | summary_bits(styles | fill_.style()) |
                                      ((text & Cell::kClusterBit) != 0 || fill_.has_cluster() ? kSummaryIds : 0));
    state.store(known, std::memory_order_relaxed);
  }
  return known;
}

void Row::reallocate(std::size_t capacity) {
  RowCells fresh(static_cast<std::uint32_t>(capacity));
  if (extent_ > 0) std::copy_n(cells_.data(), extent_, fresh.data());
  cells_ = std::move(fresh);
}

Cell* Row::store_through(std::size_t from, std::size_t end) {
  note_changed();
  end = std::min<std::size_t>(end, width_);
  from = std::min<std::size_t>(from, width_);
  const std::size_t need = std::max<std::size_t>({end, from, extent_});
  const std::size_t capacity = cells_.capacity();
  if (!cells_.unique() || capacity < need) {
    // A clone that needs no more room keeps the size it had; a row that
    // grows at least doubles, up to its width.
    std::size_t next = need <= capacity ? capacity
                                        : std::max(round_up(need), std::min<std::size_t>(std::max(2 * capacity, kFirstCells), width_));
    next = std::max(std::min<std::size_t>(next, std::max<std::size_t>(width_, need)), need);
    reallocate(next);
  }
  Cell* cells = cells_.data();
  if (from > extent_) {
    std::fill(cells + extent_, cells + from, fill_);
    extent_ = static_cast<std::uint32_t>(from);
  }
  return cells;
}

Cell* Row::overwrite_stored(std::size_t extent) {
  note_changed();
  extent = std::min<std::size_t>(extent, width_);
  if (!cells_.unique() || cells_.capacity() < extent) cells_ = RowCells(static_cast<std::uint32_t>(extent));
  extent_ = static_cast<std::uint32_t>(extent);
  return cells_.data();
}

void Row::blank(std::size_t from, std::size_t to, const Cell& blank) {
  to = std::min<std::size_t>(to, width_);
  if (from >= to) return;
  if (from >= extent_ && blank == fill_) return;  // already blank
  if (to == width_) {
    // To the end of the row: the cells from `from` on read as the new fill.
    if (!(blank == fill_)) {
      if (from > extent_) write_cells(from);
      fill_ = blank;
    }
    if (extent_ > from) extent_ = static_cast<std::uint32_t>(from);
    note_changed();
    return;
  }
  Cell* cells = write_cells(to);
  std::fill(cells + from, cells + to, blank);
}

void Row::resize(std::size_t width, const Cell& pad) {
  if (width <= width_) {
    width_ = static_cast<std::uint32_t>(width);
    if (extent_ > width_) extent_ = width_;
    note_changed();
    return;
  }
  if (!(pad == fill_)) {
    write_cells(width_);
    fill_ = pad;
  }
  width_ = static_cast<std::uint32_t>(width);
  note_changed();
}

void Row::push_back(const Cell& cell) {
  write_cells(width_);
  ++width_;
  write_cells(width_)[width_ - 1] = cell;
}

bool Row::storage_oversized() const { return cells_.capacity() > round_up(extent_) + kCellStep; }

Row Row::compacted() const {
  Row out(written(), width_, fill_);
  out.summary_ = summary_;
  return out;
}

bool operator==(const Row& a, const Row& b) {
  if (a.width_ != b.width_) return false;
  if (a.shares_cells_with(b)) return true;
  const std::size_t common = std::min(a.extent_, b.extent_);
  if (common > 0 && std::memcmp(a.cells_.data(), b.cells_.data(), common * sizeof(Cell)) != 0) return false;
  const Row& longer = a.extent_ >= b.extent_ ? a : b;
  const Row& shorter = a.extent_ >= b.extent_ ? b : a;
  const Cell* cells = longer.cells_.data();
  for (std::size_t i = common; i < longer.extent_; ++i) {
    if (!(cells[i] == shorter.fill_)) return false;
  }
  return longer.extent_ >= longer.width_ || a.fill_ == b.fill_;
}

Row blank_row(std::int32_t n) { return Row(n > 0 ? static_cast<std::size_t>(n) : 0, kBlankCell); }

}  // namespace quenlar
