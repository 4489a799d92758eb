#pragma once
// The packed form of a history row: what its cells hold, at about a byte per
// plain character.
//
// A record is, in this order:
//   header    varint width, varint extent (the stored cells), varint of the
//             fill's ch + 1, the fill's attributes (always inline),
//             varint clusters_len, varint text_len
//   clusters  for each stored cell with a cluster id, in column order:
//             varint column delta (the column for the first, else the columns
//             skipped since the previous one), then the id as four bytes
//   text      for each stored cell, the varint of ch + 1, or 0 for a right
//             half and for a cluster (whose cell the clusters section names)
//   runs      up to the record's end, for each run of stored cells with the
//             same attributes: varint length, then the attributes
// Attributes are a style with the cell's own WidePad and Wrapped added to its
// flags, as a varint tag: an even tag is an index (tag / 2) into the
// history's AttributeTable; an odd tag carries them itself, tag / 2 being a
// mask of the fields that differ from the blank cell's (fg, bg, ul_color as
// varints of their 32 bits, link as four bytes, flags as a varint, ul_style
// as one byte). Ids are fixed four-byte fields, so a compaction of the link
// and cluster tables rewrites them in place.
//
// Styles are kept by value, so a record means the same whatever becomes of
// the style ids its row's cells had: packing looks their styles up in the
// StyleTable, and reading a record back finds the ids of its styles there.
//
// Records are this program's own bytes, read back only by it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "vt/src/screen/grid/row.hpp"
#include "vt/src/screen/grid/row_ids.hpp"
#include "vt/src/screen/history/attribute_table.hpp"

namespace quenlar {

// Buffers kept between packs, so packing allocates nothing once warm.
struct PackScratch {
  std::vector<std::uint8_t> clusters;
  std::vector<std::uint8_t> text;
  std::vector<std::uint8_t> runs;
};

// What the header of a record says.
struct PackedRowShape {
  std::uint32_t width = 0;
  std::uint32_t extent = 0;
  Cell fill{};
};

// The attributes of a cell as a record keeps them: its style and its own
// WidePad and Wrapped.
inline Style attributes_of(const Cell& c, const StyleTable& styles) {
  Style a = styles[c.style()];
  a.flags = static_cast<CellFlags>(a.flags | c.layout_flags());
  return a;
}

// The cell of character ch with these attributes, its style found in
// `styles`.
inline Cell cell_with(std::uint32_t ch, const Style& attributes, StyleTable& styles) {
  Style style = attributes;
  style.flags = static_cast<CellFlags>(style.flags & ~kLayoutFlags);
  Cell c(ch, styles.intern(style));
  c.set(attributes.flags);
  return c;
}

// Appends the record of `row`, whose style ids `styles` gives meaning, to
// `out`; the attribute sets it refers to count one more use each in `table`.
void pack_row(RowView row, const StyleTable& styles, AttributeTable& table, PackScratch& scratch,
              std::vector<std::uint8_t>& out);

// The record's shape; its fill's style is found in `styles`.
PackedRowShape packed_row_shape(std::span<const std::uint8_t> record, const AttributeTable& table,
                                StyleTable& styles);
// How many cells the record stores.
std::uint32_t packed_row_extent(std::span<const std::uint8_t> record);

// Writes the record's stored cells (shape.extent of them) to `cells`, their
// styles found in `styles`.
void unpack_cells(std::span<const std::uint8_t> record, const AttributeTable& table, StyleTable& styles,
                  Cell* cells);

// The row the record holds.
Row unpack_row(std::span<const std::uint8_t> record, const AttributeTable& table, StyleTable& styles);

// Ends the record's uses of table sets: the record is dropped.
void release_row(std::span<const std::uint8_t> record, AttributeTable& table);

// Gives every link of the record's cells its new id, in the order of the
// cells. A table set is changed once, where `done` (one flag per table slot)
// is not yet set for it; the caller reindexes the table afterwards.
void remap_row_links(std::span<std::uint8_t> record, AttributeTable& table, std::vector<bool>& done,
                     const IdRemap& remap);

// Gives every cluster id of the record's cells its new id, in column order.
void remap_row_clusters(std::span<std::uint8_t> record, const IdRemap& remap);

}  // namespace quenlar
