// Packing a history row into its record and reading it back.

#include "vt/src/screen/history/row_codec.hpp"

#include <cstring>
#include <utility>

#include "base/src/check.hpp"
#include "base/src/varint.hpp"
#include "vt/src/screen/history/cell_attributes.hpp"

namespace quenlar {

namespace {

// The fields an inline attribute set may carry, as bits of its mask.
enum AttributeField : std::uint32_t {
  // With all six fields set the mask is 0x3F, and put_inline_attributes writes it as the tag 0x3F
  // << 1 | 1 = 0x7F.
  kFg = 0x1,
  kBg = 0x2,
  kUlColor = 0x4,
  kLink = 0x8,
  kFlags = 0x10,
  kUlStyle = 0x20,
};

// Room that one attribute set may take in a record: a two-byte tag, three
// colours of five bytes, a four-byte link, three bytes of flags, one of style.
constexpr std::size_t kMaxAttributeBytes = 2 + 3 * 5 + 4 + 3 + 1;
constexpr std::size_t kMaxVarintBytes = 5;  // of a 32-bit value
// A clusters entry is a column-delta varint plus the id's four fixed bytes.
constexpr std::size_t kMaxClusterBytes = kMaxVarintBytes + 4;
// The header's five varints (width, extent, fill code, clusters_len, text_len) plus the fill's
// inline attributes: 5 * 5 + 25 = 50 bytes at most.
constexpr std::size_t kMaxHeaderBytes = 5 * kMaxVarintBytes + kMaxAttributeBytes;

// Low byte first, always four bytes, so an id can later be overwritten in place without moving the
// bytes after it; returns the position just past them.
std::uint8_t* put_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
  return p + 4;
}

// Reads the order put_u32 writes but does not advance; callers step past the four bytes
// themselves.
std::uint32_t get_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Narrows to 32 bits; the values read this way were written from 32-bit fields.
std::uint32_t get_varint32(const std::uint8_t*& p) { return static_cast<std::uint32_t>(get_varint(p)); }

// Writes the attributes into the record itself.
std::uint8_t* put_inline_attributes(std::uint8_t* p, const Style& a) {
  // Only fields that differ from the blank cell's defaults are written, so a cell with a default
  // style costs just the tag 0 << 1 | 1 = 1.
  std::uint32_t mask = 0;
  if (a.fg != kDefaultColor) mask |= kFg;
  if (a.bg != kDefaultColor) mask |= kBg;
  if (a.ul_color != kDefaultColor) mask |= kUlColor;
  if (a.link != 0) mask |= kLink;
  if (a.flags != 0) mask |= kFlags;
  if (a.ul_style != UnderlineStyle::None) mask |= kUlStyle;
  // The low bit 1 marks an inline set; table indexes are written with it clear, so get_attributes
  // can tell them apart.
  p = put_varint(p, std::uint64_t{mask} << 1 | 1);
  if ((mask & kFg) != 0) p = put_varint(p, static_cast<std::uint32_t>(a.fg));
  if ((mask & kBg) != 0) p = put_varint(p, static_cast<std::uint32_t>(a.bg));
  if ((mask & kUlColor) != 0) p = put_varint(p, static_cast<std::uint32_t>(a.ul_color));
  // Fixed four bytes rather than a varint, so remap_row_links can rewrite the link in place at
  // ref.link_at.
  if ((mask & kLink) != 0) p = put_u32(p, a.link);
  if ((mask & kFlags) != 0) p = put_varint(p, a.flags);
  if ((mask & kUlStyle) != 0) *p++ = static_cast<std::uint8_t>(a.ul_style);
  return p;
}

// Writes the attributes as a table index, or inline when the table is full.
std::uint8_t* put_attributes(std::uint8_t* p, const Style& a, AttributeTable& table) {
  // Index 3, for example, is written as the even tag 6; when acquire gives no index, the set goes
  // inline instead.
  if (const auto index = table.acquire(a)) return put_varint(p, std::uint64_t{*index} << 1);
  return put_inline_attributes(p, a);
}

// An attribute set as a record holds it: a table index, or the set itself.
struct AttributeRef {
  bool inline_set = false;
  std::uint32_t index = 0;
  Style set{};
  const std::uint8_t* link_at = nullptr;  // where an inline link's four bytes are
};

// Reads the fields in the same order put_inline_attributes writes them; fields missing from the
// mask keep a default-constructed Style's values.
AttributeRef get_attributes(const std::uint8_t*& p) {
  AttributeRef ref;
  const std::uint64_t tag = get_varint(p);
  if ((tag & 1) == 0) {
    ref.index = static_cast<std::uint32_t>(tag >> 1);
    return ref;
  }
  ref.inline_set = true;
  const auto mask = static_cast<std::uint32_t>(tag >> 1);
  Style& a = ref.set;
  if ((mask & kFg) != 0) a.fg = static_cast<CellColor>(get_varint32(p));
  if ((mask & kBg) != 0) a.bg = static_cast<CellColor>(get_varint32(p));
  if ((mask & kUlColor) != 0) a.ul_color = static_cast<CellColor>(get_varint32(p));
  if ((mask & kLink) != 0) {
    // Kept before the read so a remap can write the new id over these same four bytes.
    ref.link_at = p;
    a.link = get_u32(p);
    p += 4;
  }
  if ((mask & kFlags) != 0) a.flags = static_cast<CellFlags>(get_varint32(p));
  if ((mask & kUlStyle) != 0) a.ul_style = static_cast<UnderlineStyle>(*p++);
  return ref;
}

// For an inline set the reference points into ref, so ref must outlive every use of the result.
const Style& resolve(const AttributeRef& ref, const AttributeTable& table) {
  return ref.inline_set ? ref.set : table[ref.index];
}

// The sections of a record, as its header gives them.
struct Layout {
  PackedRowShape shape;
  AttributeRef fill;
  const std::uint8_t* clusters = nullptr;
  const std::uint8_t* text = nullptr;
  const std::uint8_t* runs = nullptr;
  const std::uint8_t* end = nullptr;
};

// A cell's text as the record's text section holds it, and back.
std::uint32_t text_code(const Cell& c) { return c.has_cluster() || c.is_wide_tail() ? 0 : c.ch() + 1; }
// Code 0 comes back as kWideTail; a cluster cell was also written as 0, and its id is put back
// afterwards from the clusters section.
std::uint32_t ch_of_code(std::uint32_t code) { return code == 0 ? kWideTail : code - 1; }

// The sections follow the header back to back, so each one starts where the previous one ends;
// runs has no stored length and reaches the record's end.
Layout read_layout(std::span<const std::uint8_t> record) {
  Layout l;
  const std::uint8_t* p = record.data();
  l.shape.width = get_varint32(p);
  l.shape.extent = get_varint32(p);
  const std::uint32_t fill_ch = ch_of_code(get_varint32(p));
  l.fill = get_attributes(p);
  const std::uint32_t clusters_len = get_varint32(p);
  const std::uint32_t text_len = get_varint32(p);
  l.clusters = p;
  l.text = l.clusters + clusters_len;
  l.runs = l.text + text_len;
  l.end = record.data() + record.size();
  // Only the fill's character is set here; its attributes stay in l.fill for the caller to resolve
  // against the table.
  l.shape.fill.set_ch(fill_ch);
  return l;
}

// The byte of a mutable record that a read-only walk of it points at.
std::uint8_t* at_in(std::span<std::uint8_t> record, const std::uint8_t* p) {
  // p must point into record; this turns a pointer from a read-only walk into the matching
  // writable byte.
  return record.data() + (p - record.data());
}

// Grows the buffer but never shrinks it, and old contents are left in place; the caller writes
// from the start.
std::uint8_t* room(std::vector<std::uint8_t>& buffer, std::size_t bytes) {
  if (buffer.size() < bytes) buffer.resize(bytes);
  return buffer.data();
}

}  // namespace

void pack_row(RowView row, const StyleTable& styles, AttributeTable& table, PackScratch& scratch,
              std::vector<std::uint8_t>& out) {
  const std::span<const Cell> cells = row.written();
  const std::size_t n = cells.size();
  const Cell& fill = row.fill();
  debug_check(!fill.has_cluster(), "a row's fill has a cluster id");

  // Room for the worst case, so the loop writes without bounds checks: every code a full varint,
  // every cell its own run, every cell a cluster.
  std::uint8_t* const text_start = room(scratch.text, n * kMaxVarintBytes);
  std::uint8_t* const runs_start = room(scratch.runs, n * (kMaxVarintBytes + kMaxAttributeBytes));
  std::uint8_t* const clusters_start = room(scratch.clusters, n * kMaxClusterBytes);
  std::uint8_t* text = text_start;
  std::uint8_t* runs = runs_start;
  std::uint8_t* clusters = clusters_start;

  std::size_t run_start = 0;
  std::size_t last_cluster = 0;
  bool any_cluster = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Cell& c = cells[i];
    const std::uint32_t code = text_code(c);
    // Codes below 0x80 go in as one raw byte; unpack_cells makes the same test on the first byte
    // to read them back.
    if (code < 0x80) {
      *text++ = static_cast<std::uint8_t>(code);
    } else {
      text = put_varint(text, code);
    }
    if (c.has_cluster()) {
      // The first cluster stores its column, later ones the columns skipped: clusters at 2, 3 and
      // 7 give deltas 2, 0 and 3.
      clusters = put_varint(clusters, any_cluster ? i - last_cluster - 1 : i);
      clusters = put_u32(clusters, c.cluster());
      last_cluster = i;
      any_cluster = true;
    }
    // A run closes when cell i differs from the run's first cell: for attributes A A B, at i = 2
    // it writes length 2 with A's set and a new run starts at 2.
    if (i > run_start && !same_attributes(c, cells[run_start])) {
      runs = put_varint(runs, i - run_start);
      runs = put_attributes(runs, attributes_of(cells[run_start], styles), table);
      run_start = i;
    }
  }
  // The last run is written after the loop; a row with no written cells has an empty runs section.
  if (n > 0) {
    runs = put_varint(runs, n - run_start);
    runs = put_attributes(runs, attributes_of(cells[run_start], styles), table);
  }

  const auto clusters_len = static_cast<std::size_t>(clusters - clusters_start);
  const auto text_len = static_cast<std::size_t>(text - text_start);
  const auto runs_len = static_cast<std::size_t>(runs - runs_start);
  // out grows by the worst-case header plus the exact section sizes and is trimmed at the end;
  // records already in out are left as they are.
  const std::size_t at = out.size();
  out.resize(at + kMaxHeaderBytes + clusters_len + text_len + runs_len);
  std::uint8_t* p = out.data() + at;
  // Width is the whole row, while the extent n counts only the written cells; columns past the
  // extent are the fill.
  p = put_varint(p, row.size());
  p = put_varint(p, n);
  p = put_varint(p, text_code(fill));
  // The fill's attributes stay in the record, so no remap of the table's
  // sets reaches them: only stored cells carry ids.
  p = put_inline_attributes(p, attributes_of(fill, styles));
  p = put_varint(p, clusters_len);
  p = put_varint(p, text_len);
  // (An empty section may have no buffer at all.)
  for (const auto& [from, length] : {std::pair{clusters_start, clusters_len}, std::pair{text_start, text_len},
                                     std::pair{runs_start, runs_len}}) {
    if (length > 0) std::memcpy(p, from, length);
    p += length;
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

PackedRowShape packed_row_shape(std::span<const std::uint8_t> record, const AttributeTable& table,
                                StyleTable& styles) {
  const Layout l = read_layout(record);
  PackedRowShape shape = l.shape;
  shape.fill = cell_with(shape.fill.ch(), resolve(l.fill, table), styles);
  return shape;
}

std::uint32_t packed_row_extent(std::span<const std::uint8_t> record) { return read_layout(record).shape.extent; }

void unpack_cells(std::span<const std::uint8_t> record, const AttributeTable& table, StyleTable& styles,
                  Cell* cells) {
  const Layout l = read_layout(record);
  const std::uint8_t* text = l.text;
  const std::uint8_t* runs = l.runs;
  std::size_t at = 0;
  // The run lengths add up to the extent, and each run consumes that many text codes in order, so
  // cells needs room for extent cells.
  while (runs < l.end) {
    const std::size_t length = get_varint(runs);
    const AttributeRef ref = get_attributes(runs);
    // One model cell per run; only the character differs from cell to cell.
    const Cell model = cell_with(0, resolve(ref, table), styles);
    for (const std::size_t end = at + length; at < end; ++at) {
      std::uint32_t code = *text;
      if (code < 0x80) {
        ++text;
      } else {
        code = get_varint32(text);
      }
      cells[at] = model;
      cells[at].set_ch(ch_of_code(code));
    }
  }
  const std::uint8_t* p = l.clusters;
  std::size_t column = 0;
  bool first = true;
  // The clusters section ends where the text begins; deltas 2, 0, 3 rebuild columns 2, 3 and 7.
  while (p < l.text) {
    const std::size_t delta = get_varint(p);
    column = first ? delta : column + delta + 1;
    first = false;
    remap_cluster_of(cells[column], get_u32(p));
    p += 4;
  }
}

Row unpack_row(std::span<const std::uint8_t> record, const AttributeTable& table, StyleTable& styles) {
  const PackedRowShape shape = packed_row_shape(record, table, styles);
  Row row(shape.width, shape.fill);
  // With an extent of 0 the row holds only its fill, and the record has nothing else to read.
  if (shape.extent > 0) {
    Cell* cells = row.overwrite_stored(shape.extent);
    unpack_cells(record, table, styles, cells);
  }
  return row;
}

// Each table-indexed run gives back the one use that put_attributes acquired for it; inline sets
// hold no use.
void release_row(std::span<const std::uint8_t> record, AttributeTable& table) {
  const Layout l = read_layout(record);
  const std::uint8_t* runs = l.runs;
  while (runs < l.end) {
    (void)get_varint(runs);
    const AttributeRef ref = get_attributes(runs);
    // A set shared by several runs is released once per run, matching the one acquire per run in
    // pack_row.
    if (!ref.inline_set) table.release(ref.index);
  }
}

// Inline links are rewritten at every run, since each is its own copy; a table set may be shared,
// and done keeps it from being remapped twice.
void remap_row_links(std::span<std::uint8_t> record, AttributeTable& table, std::vector<bool>& done,
                     const IdRemap& remap) {
  const Layout l = read_layout(record);
  const std::uint8_t* runs = l.runs;
  while (runs < l.end) {
    (void)get_varint(runs);
    const AttributeRef ref = get_attributes(runs);
    if (ref.inline_set) {
      if (ref.link_at != nullptr) put_u32(at_in(record, ref.link_at), remap(ref.set.link));
    } else if (!done[ref.index]) {
      done[ref.index] = true;
      // A set whose link is 0 carries no link and is left as it is.
      if (const std::uint32_t link = table[ref.index].link; link != 0) table.set_link(ref.index, remap(link));
    }
  }
}

void remap_row_clusters(std::span<std::uint8_t> record, const IdRemap& remap) {
  const Layout l = read_layout(record);
  const std::uint8_t* p = l.clusters;
  while (p < l.text) {
    (void)get_varint(p);
    // The old id is read before the same four bytes are overwritten; p then steps past them to the
    // next delta.
    put_u32(at_in(record, p), remap(get_u32(p)));
    p += 4;
  }
}

}  // namespace quenlar
