#pragma once
// The styles in use, each under a StyleId that the cells hold.
//
// Two parts share one numbering:
//   - the deduplicated part: a style found there keeps its one id for as long
//     as anything holds a cell with it. It is looked up through a hash index
//     and holds at most kMaxInterned styles;
//   - spare entries: a new style that finds the deduplicated part full gets
//     an entry of its own, unindexed, its id tagged kSpareStyleTag. So no
//     input loses an attribute, and output that gives every cell a style of
//     its own costs its cells 8 bytes and their styles 16, less than the
//     28-byte cells that carried their attributes inline.
//
// Entries no cell holds any more are found by a collection: the owner of the
// table, which knows every holder (the grid, the saved grid, the plain
// history rows, the scrollback store, the unacknowledged states), marks the
// ids they hold, and every other entry is freed for reuse. While output
// goes on, collections run only when the table is under pressure (the
// deduplicated part full, or spare entries in use), and so seldom that their
// cost, a pass over every held cell, stays a few cell visits per entry made.
// The owner also collects at a quiet moment, after a burst, so that what the
// burst used goes back even when no collection is due.
//
// Entries take 16 bytes: the colours in 25 bits each, the flags and the
// underline style in the bits above them, the link in a word of its own.
// They live in pages that never move. A collection lets go of every page
// that it leaves without an entry in use, wherever the page lies, so the
// memory of the styles a burst passed through goes back to the allocator
// (and from there to the system when the session returns freed memory);
// the ids in use keep their numbers. A page let go of is made again when
// the free entries of the others run out, the lowest first. A table that
// has never held an entry has no page.
//
// Used from one thread at a time, as the Screens that share it are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vt/src/screen/grid/cell.hpp"

namespace quenlar {

class StyleTable;

// How large a table's deduplicated part grows, and how many entries a
// collection waits for at the least: StyleTable's constants, unless a test
// makes both small to run every path of a full table with little output.
struct StyleTableLimits {
  std::size_t interned;
  std::size_t collection_floor;
};

// The ids a collection found held.
class StyleMarks {
 public:
  void mark(StyleId id) {
    if ((id & kInlineStyleTag) != 0) return;  // no entry
    const std::uint32_t index = id & kStyleIndexMask;
    if (index < limit_) bits_[index >> 6] |= std::uint64_t{1} << (index & 63);
  }
  void mark_cells(const Cell* cells, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) mark(cells[i].style());
    cells_ += n;
  }
  // Cells looked at so far.
  std::size_t cells() const { return cells_; }

 private:
  friend class StyleTable;
  StyleMarks(std::uint64_t* bits, std::size_t limit) : bits_(bits), limit_(limit) {}
  bool marked(std::uint32_t index) const { return (bits_[index >> 6] >> (index & 63) & 1) != 0; }

  std::uint64_t* bits_;
  std::size_t limit_;
  std::size_t cells_ = 0;
};

class StyleTable {
 public:
  // Most styles in the deduplicated part: far more than real output uses at
  // once (a few dozen colours), and its index stays within a megabyte.
  static constexpr std::size_t kMaxInterned = std::size_t{1} << 16;
  // Entries made between two collections, at the least: a collection walks
  // every held cell, so it waits for this many new entries, or an eighth of
  // the live ones, or one for every 32 cells the last one walked.
  static constexpr std::size_t kCollectionFloor = 4096;
  static constexpr std::size_t kCollectionLiveDivisor = 8;
  static constexpr std::size_t kCollectionCellsPerEntry = 32;
  // What an entry costs.
  static constexpr std::size_t kEntryBytes = 16;

  StyleTable() : StyleTable(StyleTableLimits{kMaxInterned, kCollectionFloor}) {}
  explicit StyleTable(StyleTableLimits limits);
  StyleTable(const StyleTable&) = delete;
  StyleTable& operator=(const StyleTable&) = delete;

  // The id of `s` (a valid style, see is_valid_style): its inline id when it
  // has one, its one id when it is in the deduplicated part or there is room
  // there, else a spare entry of its own. kDefaultStyleId for the default
  // style.
  StyleId intern(const Style& s);
  // The style of an id this table handed out and still holds.
  Style operator[](StyleId id) const {
    if ((id & kInlineStyleTag) != 0) return inline_style(id);
    if ((id & kStyleIndexMask) == 0) return kDefaultStyle;
    return unpack(entry(id & kStyleIndexMask));
  }
  // Whether the id names an entry in use, with the tags its style gives it.
  bool holds(StyleId id) const;

  // Whether a collection is due (see above).
  bool collection_due() const;
  // Whether a collection may free anything at all: some entries are in use.
  // What the owner asks at a quiet moment, when a collection holds up no
  // frame and the pages it lets go of can go back to the system.
  bool collection_useful() const { return size() != 0; }
  // Runs a collection: `mark_held` marks every id that anything holds;
  // every other entry is freed.
  void collect(const std::function<void(StyleMarks&)>& mark_held);

  // Entries in use: all, in the deduplicated part, and spare.
  std::size_t size() const { return interned_ + spare_; }
  std::size_t interned() const { return interned_; }
  std::size_t spare() const { return spare_; }
  std::uint64_t collections() const { return collections_; }
  // Pages of entries held.
  std::size_t pages() const { return pages_.size() - released_pages_; }
  // Heap bytes held.
  std::size_t storage_bytes() const;

 private:
  struct Entry {
    std::uint32_t w[4];
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  static_assert(sizeof(Entry) == kEntryBytes);
  static constexpr std::size_t kPageEntries = 1024;
  static constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;
  // Spare entries that remember their style, so a pen that goes back and
  // forth between a few styles while the table is full reuses their entries.
  static constexpr std::size_t kRecentSpares = 64;

  static Entry pack(const Style& s);
  static Style unpack(const Entry& e);
  static std::uint64_t hash(const Entry& e);
  static bool is_free(const Entry& e);
  static bool is_spare(const Entry& e);

  Entry& entry(std::uint32_t index) { return pages_[index / kPageEntries][index % kPageEntries]; }
  const Entry& entry(std::uint32_t index) const { return pages_[index / kPageEntries][index % kPageEntries]; }
  bool present(std::uint32_t index) const { return pages_[index / kPageEntries] != nullptr; }
  // Calls f(index, entry) for every index handed out but 0, in order, in
  // the pages held.
  template <typename F>
  void for_each_slot(F&& f);
  std::uint32_t allocate(const Entry& e);
  // Makes the lowest page let go of again, its entries free.
  void remake_page();
  // Lets go of the pages without an entry in use, and puts the free entries
  // of the others on the free list, the lowest first.
  void release_free_pages();
  std::uint32_t find_interned(const Entry& e, std::uint64_t h) const;
  void index_insert(std::uint32_t index, std::uint64_t h);
  void index_place(std::uint32_t index, std::uint64_t h);
  // An index slot: the entry's index + 1 in its low 24 bits, the top 8 bits
  // of its hash above them. Entries of the deduplicated part are given out
  // only while every index fits (16 million, far beyond the styles a
  // session's memory holds); past that, new styles take spare entries.
  static constexpr std::uint32_t kIndexSlotMask = 0xFFFFFF;
  static constexpr std::uint32_t kIndexedSlots = kIndexSlotMask;
  static std::uint32_t index_check(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 56) << 24; }
  // The index anew, sized for this many interned entries, with every entry
  // of the deduplicated part in it.
  void rebuild_index(std::size_t entries);
  void forget_recent();

  StyleTableLimits limits_;
  // Null for a page let go of: its indexes are neither in use nor on the
  // free list. Index 0, the default style, is never read or freed, so it
  // needs no page.
  std::vector<std::unique_ptr<Entry[]>> pages_;
  std::size_t released_pages_ = 0;
  std::uint32_t slots_ = 1;  // indexes handed out so far (used or free), index 0 among them
  std::uint32_t free_head_ = kNoIndex;
  // Open addressing over slots as above; 0 empty.
  std::vector<std::uint32_t> index_;
  std::size_t interned_ = 0;          // besides the default style
  std::size_t spare_ = 0;
  std::array<std::uint32_t, kRecentSpares> recent_{};  // spare index + 1, 0 none
  // The last style asked for: neighbouring cells and pens mostly share it.
  Entry last_entry_{};
  StyleId last_id_ = kDefaultStyleId;
  // Collection bookkeeping.
  std::vector<std::uint64_t> marks_;
  std::size_t made_since_collection_ = 0;
  std::size_t live_after_collection_ = 0;
  std::size_t cells_at_collection_ = 0;
  std::uint64_t collections_ = 0;
};

}  // namespace quenlar
