#pragma once
// The attribute sets that packed history rows refer to by index: styles, by
// value, with a cell's own WidePad and Wrapped among their flags. Each set is
// stored once, with a count of the runs that use it; a set no run uses any
// more frees its index for the next new set. The table has a cap, so rows
// built to defeat it (a new set in every cell) cannot make it outgrow the
// cells: past the cap the codec writes the set into the row itself.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vt/src/screen/grid/style.hpp"

namespace quenlar {

class AttributeTable {
 public:
  // Most sets kept: far more than real output uses at once (a few colours and
  // links), and little memory (about 80 bytes a set with its index).
  static constexpr std::size_t kMaxSets = 4096;

  // The index of `a`, counting one more use; none when `a` is not in the
  // table and the table is full.
  std::optional<std::uint32_t> acquire(const Style& a);
  // One use of the set at `index` ends.
  void release(std::uint32_t index);
  const Style& operator[](std::uint32_t index) const { return sets_[index]; }

  // Changes the link of the set at `index`; the index is rebuilt by
  // reindex(), once all changes are made.
  void set_link(std::uint32_t index, std::uint32_t link) { sets_[index].link = link; }
  void reindex();

  // Slots, used or free (indexes are below this).
  std::size_t slots() const { return sets_.size(); }
  // Sets in use.
  std::size_t live() const { return sets_.size() - free_.size(); }
  std::uint32_t uses(std::uint32_t index) const { return uses_[index]; }
  void clear();
  // Heap bytes held, for the history's own accounting.
  std::size_t storage_bytes() const;

 private:
  std::vector<Style> sets_;
  std::vector<std::uint32_t> uses_;  // 0: the slot is free
  std::vector<std::uint32_t> free_;
  std::unordered_map<Style, std::uint32_t, StyleHash> index_;
  // The set acquired last: consecutive runs and rows mostly share theirs.
  Style last_{};
  std::optional<std::uint32_t> last_index_;
};

}  // namespace quenlar
