// The Screen's styles: the pen's id, the erase cell, the table a copy
// shares, what a collection marks, and the base character of a cluster.

#include <algorithm>
#include <utility>

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// Keeps the Screen's cached style ids in step with its shared StyleTable. find_pen_style turns the
// pen into an id by trying the inline id, then the pen cache, then interning, and records the pen
// key with its id. background_erased_cell re-interns only when the pen background changes.
// use_styles swaps the table and drops every cached id. mark_styles reports each id the grids, the
// history and the caches hold, so that a collection run by collect_styles_if_alone keeps them.
StyleId Screen::find_pen_style() const {
  const CursorState& c = cursor;
  const auto flags = static_cast<CellFlags>(c.pen_flags & kStyleFlags);
  const bool plain = c.pen_fg == kDefaultColor && c.pen_bg == kDefaultColor && c.pen_ul_color == kDefaultColor &&
                     c.pen_link == 0 && flags == 0 && c.pen_ul_style == UnderlineStyle::None;
  StyleId id = kDefaultStyleId;
  if (!plain) {
    // A pen of a direct colour is its own id: no cache, no table.
    const Style pen = c.pen();
    id = inline_style_id(pen);
    // An inline id of 0 means the pen needs a table entry, so the pen cache is tried next.
    if (id == 0) id = pens_.find(c.pen_fg, c.pen_bg, c.pen_ul_color, c.pen_link, flags, c.pen_ul_style);
    // On a cache miss the style is interned and remembered, so later pens with the same fields
    // skip the table.
    if (id == PenCache::kNoId) {
      id = styles_->intern(pen);
      pens_.insert(pen, id);
    }
  }
  pen_key_.fg = c.pen_fg;
  pen_key_.bg = c.pen_bg;
  pen_key_.ul_color = c.pen_ul_color;
  pen_key_.link = c.pen_link;
  pen_key_.flags = flags;
  pen_key_.ul_style = c.pen_ul_style;
  pen_id_ = id;
  return id;
}

Cell Screen::background_erased_cell() const {
  // Starts with erase_bg_ at the default colour and erase_id_ at the default style, so a default
  // background never interns.
  if (cursor.pen_bg != erase_bg_) {
    Style blank;
    blank.bg = cursor.pen_bg;
    erase_id_ = styles_->intern(blank);
    erase_bg_ = cursor.pen_bg;
  }
  return Cell(0x20, erase_id_);
}

void Screen::use_styles(std::shared_ptr<StyleTable> table) {
  styles_ = std::move(table);
  content.history.set_styles(styles_);
  // Every cached id refers to the old table, so each one goes back to the default or is emptied.
  pen_key_ = Style{};
  pen_id_ = kDefaultStyleId;
  pens_.clear();
  sgr_cache_.clear();
  erase_bg_ = kDefaultColor;
  erase_id_ = kDefaultStyleId;
}

void Screen::mark_styles(StyleMarks& marks) const {
  for (const Row& r : grid_) r.mark_styles(marks);
  for (const Row& r : content.saved_grid) r.mark_styles(marks);
  content.history.mark_styles(marks);
  // The pen and erase ids are held outside any cell; without these marks, a collection could free
  // them.
  marks.mark(pen_id_);
  marks.mark(erase_id_);
  pens_.mark(marks);
  sgr_cache_.mark(marks);
}

void Screen::collect_styles_if_alone() {
  // The collection runs only when the table is due, has no handles beyond the expected count, and
  // the history uses this same table.
  if (!styles_->collection_due() || styles_.use_count() != kStyleTableHandles ||
      content.history.style_table() != styles_)
    return;
  styles_->collect([this](StyleMarks& marks) { mark_styles(marks); });
}

std::uint32_t Screen::cluster_base(const Cell& c) const {
  const std::uint32_t id = c.cluster();
  const auto& entries = tables.clusters.entries;
  // Cluster ids are 1-based: 0, an id past the entries or an empty entry yields kClusterChar.
  if (id == 0 || id > entries.size() || entries[id - 1].empty()) return kClusterChar;
  return entries[id - 1].front();
}

std::span<const std::uint32_t> Screen::marks_of_cluster(const Cell& c) const {
  const std::uint32_t id = c.cluster();
  const auto& entries = tables.clusters.entries;
  if (id == 0 || id > entries.size() || entries[id - 1].empty()) return {};
  // The first element is the base character, so the marks are the rest.
  return std::span<const std::uint32_t>(entries[id - 1]).subspan(1);
}

}  // namespace quenlar
