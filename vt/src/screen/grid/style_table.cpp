// The style table: packing entries, the deduplicated part's index, spare
// entries, and the collection of entries no cell holds.

#include "vt/src/screen/grid/style_table.hpp"

#include <algorithm>

#include "base/src/check.hpp"

namespace quenlar {

namespace {

// A colour in 25 bits: palette indexes and direct colours as they are, the
// default as 0x100 (neither).
constexpr std::uint32_t kDefaultColorCode = 0x100;
constexpr std::uint32_t kColorBits = 0x1FFFFFF;
// An entry's third word: the underline colour, and above it these.
constexpr std::uint32_t kSpareBit = 0x80000000;
constexpr std::uint32_t kFreeWord = 0xFFFFFFFF;

constexpr std::uint32_t color_code(CellColor c) { return c < 0 ? kDefaultColorCode : static_cast<std::uint32_t>(c); }
constexpr CellColor color_of(std::uint32_t code) {
  return code == kDefaultColorCode ? kDefaultColor : static_cast<CellColor>(code);
}

// The seven style flags in seven bits, and back.
constexpr std::uint32_t flag_bits(CellFlags f) {
  return (f & 0x1u) | ((f >> 1) & 0x1Eu) | ((f >> 2) & 0x60u);
}
constexpr CellFlags flags_of(std::uint32_t bits) {
  return static_cast<CellFlags>((bits & 0x1u) | ((bits & 0x1Eu) << 1) | ((bits & 0x60u) << 2));
}
static_assert(flags_of(flag_bits(kStyleFlags)) == kStyleFlags);

constexpr std::size_t kFirstIndexSlots = 64;

}  // namespace

StyleTable::Entry StyleTable::pack(const Style& s) {
  return Entry{{color_code(s.fg) | flag_bits(s.flags) << 25,
                color_code(s.bg) | std::uint32_t{static_cast<std::uint8_t>(s.ul_style)} << 25, color_code(s.ul_color),
                s.link}};
}

Style StyleTable::unpack(const Entry& e) {
  Style s;
  s.fg = color_of(e.w[0] & kColorBits);
  s.bg = color_of(e.w[1] & kColorBits);
  s.ul_color = color_of(e.w[2] & kColorBits);
  s.link = e.w[3];
  s.flags = flags_of(e.w[0] >> 25);
  s.ul_style = static_cast<UnderlineStyle>(e.w[1] >> 25);
  return s;
}

std::uint64_t StyleTable::hash(const Entry& e) {
  const std::uint64_t a = e.w[0] | std::uint64_t{e.w[1]} << 32;
  const std::uint64_t b = (e.w[2] & ~kSpareBit) | std::uint64_t{e.w[3]} << 32;
  std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  return h ^ (h >> 31);
}

bool StyleTable::is_free(const Entry& e) { return e.w[2] == kFreeWord; }
bool StyleTable::is_spare(const Entry& e) { return !is_free(e) && (e.w[2] & kSpareBit) != 0; }

StyleTable::StyleTable(StyleTableLimits limits) : limits_(limits) {
  // Index 0 is the default style, in use for ever, and handed out already.
  last_entry_ = pack(kDefaultStyle);
}

template <typename F>
void StyleTable::for_each_slot(F&& f) {
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    if (pages_[p] == nullptr) continue;
    const auto first = static_cast<std::uint32_t>(p * kPageEntries);
    const std::uint32_t end = std::min(first + static_cast<std::uint32_t>(kPageEntries), slots_);
    for (std::uint32_t i = std::max(first, 1u); i < end; ++i) f(i, entry(i));
  }
}

std::uint32_t StyleTable::allocate(const Entry& e) {
  if (free_head_ == kNoIndex && released_pages_ != 0) remake_page();
  std::uint32_t index = free_head_;
  if (index != kNoIndex) {
    free_head_ = entry(index).w[3];
  } else {
    // Ids carry the index below their tags; no table holds that many styles
    // in the memory a session has.
    check(slots_ < kStyleIndexMask, "style table full");
    index = slots_++;
    if (index / kPageEntries == pages_.size()) pages_.push_back(std::make_unique_for_overwrite<Entry[]>(kPageEntries));
  }
  entry(index) = e;
  return index;
}

void StyleTable::remake_page() {
  const auto at = std::find(pages_.begin(), pages_.end(), nullptr);
  debug_check(at != pages_.end(), "no page to make again");
  *at = std::make_unique_for_overwrite<Entry[]>(kPageEntries);
  --released_pages_;
  const auto first = static_cast<std::uint32_t>(at - pages_.begin()) * static_cast<std::uint32_t>(kPageEntries);
  for (std::uint32_t i = first + static_cast<std::uint32_t>(kPageEntries); i-- > std::max(first, 1u);) {
    Entry& e = entry(i);
    e.w[2] = kFreeWord;
    e.w[3] = free_head_;
    free_head_ = i;
  }
}

std::uint32_t StyleTable::find_interned(const Entry& e, std::uint64_t h) const {
  if (index_.empty()) return kNoIndex;
  const std::size_t mask = index_.size() - 1;
  const std::uint32_t check = index_check(h);
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = index_[i];
    if (slot == 0) return kNoIndex;
    // The hash bits in the slot spare a look at most entries of other
    // styles.
    if ((slot & ~kIndexSlotMask) != check) continue;
    const std::uint32_t index = (slot & kIndexSlotMask) - 1;
    if (entry(index) == e) return index;
  }
}

void StyleTable::index_place(std::uint32_t index, std::uint64_t h) {
  const std::size_t mask = index_.size() - 1;
  std::size_t at = h & mask;
  while (index_[at] != 0) at = (at + 1) & mask;
  index_[at] = index_check(h) | (index + 1);
}

void StyleTable::index_insert(std::uint32_t index, std::uint64_t h) {
  // Kept at most half full, so probes stay short and always end. The new
  // entry is in its page already: a rebuild places it with the others.
  if ((interned_ + 1) * 2 > index_.size()) {
    rebuild_index(interned_ + 1);
    return;
  }
  index_place(index, h);
}

StyleId StyleTable::intern(const Style& s) {
  debug_check(is_valid_style(s), "a style the table cannot hold");
  // An inline style needs no entry; the default style is entry 0, outside
  // the index.
  if (const StyleId inline_id = inline_style_id(s); inline_id != 0) return inline_id;
  if (s == kDefaultStyle) return kDefaultStyleId;
  const Entry e = pack(s);
  if (e == last_entry_) return last_id_;
  const StyleId link_tag = s.link != 0 ? kLinkStyleTag : 0;
  const std::uint64_t h = hash(e);
  StyleId id;
  if (const std::uint32_t found = find_interned(e, h); found != kNoIndex) {
    id = found | link_tag;
  } else if (interned_ < limits_.interned && slots_ < kIndexedSlots) {
    const std::uint32_t index = allocate(e);
    index_insert(index, h);
    ++interned_;
    ++made_since_collection_;
    id = index | link_tag;
  } else {
    std::uint32_t& recent = recent_[h % kRecentSpares];
    Entry spare = e;
    spare.w[2] |= kSpareBit;
    if (recent != 0 && entry(recent - 1) == spare) {
      id = (recent - 1) | kSpareStyleTag | link_tag;
    } else {
      const std::uint32_t index = allocate(spare);
      recent = index + 1;
      ++spare_;
      ++made_since_collection_;
      id = index | kSpareStyleTag | link_tag;
    }
  }
  last_entry_ = e;
  last_id_ = id;
  return id;
}

bool StyleTable::holds(StyleId id) const {
  if ((id & kInlineStyleTag) != 0) return (id & kStyleTags) == 0 && inline_style_id(inline_style(id)) == id;
  const std::uint32_t index = id & kStyleIndexMask;
  if (index == 0) return (id & kStyleTags) == 0;
  if (index >= slots_ || !present(index)) return false;
  const Entry& e = entry(index);
  if (is_free(e)) return false;
  if (((id & kSpareStyleTag) != 0) != is_spare(e)) return false;
  return ((id & kLinkStyleTag) != 0) == (e.w[3] != 0);
}

bool StyleTable::collection_due() const {
  if (spare_ == 0 && interned_ < limits_.interned) return false;
  return made_since_collection_ >= std::max({limits_.collection_floor, live_after_collection_ / kCollectionLiveDivisor,
                                             cells_at_collection_ / kCollectionCellsPerEntry});
}

void StyleTable::forget_recent() {
  recent_.fill(0);
  last_entry_ = pack(kDefaultStyle);
  last_id_ = kDefaultStyleId;
}

void StyleTable::rebuild_index(std::size_t entries) {
  // A new vector, not the old one refilled: an index that a burst grew
  // shrinks with the styles in use.
  if (entries == 0) {
    index_ = std::vector<std::uint32_t>();
    return;
  }
  std::size_t slots = kFirstIndexSlots;
  while (slots < 2 * entries + 2) slots *= 2;
  index_ = std::vector<std::uint32_t>(slots, 0);
  for_each_slot([&](std::uint32_t i, const Entry& e) {
    if (!is_free(e) && !is_spare(e)) index_place(i, hash(e));
  });
}

void StyleTable::release_free_pages() {
  released_pages_ = 0;
  free_head_ = kNoIndex;
  for (std::size_t p = pages_.size(); p-- > 0;) {
    if (pages_[p] == nullptr) {
      ++released_pages_;
      continue;
    }
    const auto first = static_cast<std::uint32_t>(p * kPageEntries);
    const std::uint32_t begin = std::max(first, 1u);
    const std::uint32_t end = std::min(first + static_cast<std::uint32_t>(kPageEntries), slots_);
    bool used = false;
    for (std::uint32_t i = begin; i < end && !used; ++i) used = !is_free(entry(i));
    if (!used) {
      pages_[p].reset();
      ++released_pages_;
      continue;
    }
    for (std::uint32_t i = end; i-- > begin;) {
      Entry& e = entry(i);
      if (!is_free(e)) continue;
      e.w[3] = free_head_;
      free_head_ = i;
    }
  }
  // Only index 0 is left when the last page went: the table starts over.
  while (!pages_.empty() && pages_.back() == nullptr) {
    pages_.pop_back();
    --released_pages_;
  }
  if (pages_.empty()) slots_ = 1;
}

void StyleTable::collect(const std::function<void(StyleMarks&)>& mark_held) {
  marks_.assign((slots_ + 63) / 64, 0);
  StyleMarks marks(marks_.data(), slots_);
  marks.mark(kDefaultStyleId);
  marks_[0] |= 1;
  mark_held(marks);

  // Free what nobody marked, and let go of the pages left empty; the free
  // list is rebuilt from the top, so the lowest indexes are reused first and
  // the top pages empty out.
  std::uint32_t last_used = 0;
  for_each_slot([&](std::uint32_t i, Entry& e) {
    if (is_free(e)) return;
    if (marks.marked(i)) {
      last_used = i;
      return;
    }
    if (is_spare(e)) {
      --spare_;
    } else {
      --interned_;
    }
    e.w[2] = kFreeWord;
  });
  slots_ = last_used + 1;
  pages_.resize((slots_ + kPageEntries - 1) / kPageEntries);
  release_free_pages();
  rebuild_index(interned_);
  forget_recent();
  marks_.clear();
  marks_.shrink_to_fit();
  made_since_collection_ = 0;
  live_after_collection_ = size();
  cells_at_collection_ = marks.cells();
  ++collections_;
}

std::size_t StyleTable::storage_bytes() const {
  return pages() * kPageEntries * sizeof(Entry) + pages_.capacity() * sizeof(std::unique_ptr<Entry[]>) +
         index_.capacity() * sizeof(std::uint32_t) + marks_.capacity() * sizeof(std::uint64_t);
}

}  // namespace quenlar
