/*
 * Builds rows from fuzzer bytes and checks that the packed forms give them back. A Bytes reader
 * feeds read_row, which builds each row through change_attributes, color and styled, interning
 * every style in the history's StyleTable. fuzz_one may first fill a separate AttributeTable close
 * to its cap, then packs and unpacks each row against that table, pushes a copy into a History
 * whose budget and hot bytes a second byte chooses, and keeps the original rows as the reference.
 * The history is compared with them after it is built, after pack_pending, after a remap of link
 * and cluster ids, and while rows are dropped from its front.
 */
#include "vt/src/screen/history/fuzz.hpp"

#include <cstdint>
#include <vector>

#include "base/src/check.hpp"
#include "vt/src/screen/history/history.hpp"
#include "vt/src/screen/history/row_codec.hpp"

namespace quenlar::history {

namespace {

// Rows stay narrow enough that a short input fills several.
constexpr std::size_t kMaxWidth = 300;

// Reads the input a byte at a time; past its end every byte is 0.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  bool done() const { return at_ >= bytes_.size(); }
  // Past the end, at_ stops advancing, so done() stays true and every later read is 0.
  std::uint8_t byte() { return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    // Big-endian: bytes 01 02 03 04 give 0x01020304; with only 05 left the value is 0x05000000.
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

CellColor color(Bytes& in) {
  // The low two bits pick the kind. The last kind takes any 24-bit payload straight, without going
  // through direct_color.
  switch (in.byte() % 4) {
    case 0: return kDefaultColor;
    case 1: return in.byte();
    case 2: return direct_color(in.byte(), in.byte(), in.byte());
    default: return static_cast<CellColor>(kDirectColorBit | (in.u32() & 0xFFFFFF));
  }
}

// The style of the next cells and their own bits: each field changes or
// stays.
void change_attributes(Bytes& in, Style& s, CellFlags& layout) {
  // Bits 0x01 to 0x20 each choose a field that changes; 0x80 makes the link a 4-byte value, so
  // 0x88 reads a u32 link.
  const std::uint8_t what = in.byte();
  if ((what & 0x01) != 0) s.fg = color(in);
  if ((what & 0x02) != 0) s.bg = color(in);
  if ((what & 0x04) != 0) s.ul_color = color(in);
  if ((what & 0x08) != 0) s.link = (what & 0x80) != 0 ? in.u32() : in.byte();
  if ((what & 0x10) != 0) {
    // Two bytes, low byte first, are split into the style's flags and the cell's own layout flags.
    const auto flags = static_cast<CellFlags>(in.byte() | in.byte() << 8);
    s.flags = static_cast<CellFlags>(flags & kStyleFlags);
    layout = static_cast<CellFlags>(flags & kLayoutFlags);
  }
  // The modulo keeps the underline style within its range.
  if ((what & 0x20) != 0) s.ul_style = static_cast<UnderlineStyle>(in.byte() % (kMaxUnderlineStyle + 1));
}

Cell styled(std::uint32_t ch, const Style& s, CellFlags layout, StyleTable& styles) {
  // The id comes from the history's own table, so the history reads it back.
  Cell c(ch, styles.intern(s));
  c.set(layout);
  return c;
}

Row read_row(Bytes& in, StyleTable& styles) {
  // For example, bytes 0x01 0x2D give 301, which wraps to width 0.
  const std::size_t width = (std::size_t{in.byte()} << 8 | in.byte()) % (kMaxWidth + 1);
  Cell fill = kBlankCell;
  if ((in.byte() & 1) != 0) {
    const std::uint32_t ch = in.u32();
    Style s;
    CellFlags layout = 0;
    change_attributes(in, s, layout);
    fill = styled(ch, s, layout, styles);
  }
  // A width of 0 reads no byte here and stores no cell.
  const std::size_t extent = width == 0 ? 0 : in.byte() % (width + 1);
  Row row(width, fill);
  Cell* cells = row.write_cells(extent);
  Style pen;
  CellFlags layout = 0;
  for (std::size_t i = 0; i < extent; ++i) {
    // 0x80 changes the pen first, the low three bits pick the character, 0x40 adds a cluster id,
    // and 0x20 makes that id four bytes.
    const std::uint8_t kind = in.byte();
    if ((kind & 0x80) != 0) change_attributes(in, pen, layout);
    std::uint32_t ch = 0;
    switch (kind & 0x7) {
      case 0: ch = 0x20 + in.byte() % 0x5F; break;
      case 1: ch = 0x4E00 + in.byte(); break;
      case 2: ch = kWideTail; break;
      case 3: ch = in.u32(); break;
      // Kinds 4 to 7 give plain letters.
      default: ch = 'a' + kind % 26; break;
    }
    Cell c = styled(ch, pen, layout, styles);
    if ((kind & 0x40) != 0) {
      const std::uint32_t id = (kind & 0x20) != 0 ? in.u32() : in.byte();
      // Id 0 leaves the cell without a cluster.
      if (id != 0) remap_cluster_of(c, id);
    }
    cells[i] = c;
  }
  return row;
}

// Every cell, the extent and the fill the same.
bool same_row(const Row& a, const Row& b) {
  // The extent and the fill are checked beside the cells.
  return a == b && a.extent() == b.extent() && a.fill() == b.fill();
}

// An id map that moves every id (0 stays 0) and drops some.
std::uint32_t remapped(std::uint32_t id) { return id % 7 == 3 ? 0 : id * 2654435761u + 1; }

}  // namespace

void fuzz_one(std::string_view bytes) {
  Bytes in(bytes);
  AttributeTable table;
  // A table that is full, or nearly, writes new sets into the rows.
  const std::uint8_t fullness = in.byte();
  if ((fullness & 1) != 0) {
    // An odd byte fills the table: 1 gives 4096 sets, 255 gives 3969. Each set is distinct by its
    // fg.
    const std::size_t sets = AttributeTable::kMaxSets - fullness / 2;
    for (std::uint32_t i = 0; i < sets; ++i) {
      (void)table.acquire(Style{static_cast<CellColor>(i), kDefaultColor, kDefaultColor, 0, 0,
                                UnderlineStyle::None, 0});
    }
  }
  PackScratch scratch;
  History history;
  StyleTable& styles = history.styles();
  const std::uint8_t keeping = in.byte();
  // An even byte gives budget 0, which packs every row but the newest as soon as the next one
  // arrives.
  history.set_pending_budget(keeping % 2 == 0 ? 0 : 64);
  history.set_hot_bytes(keeping % 4 < 2 ? 0 : PackedRows::kHotBytes);
  std::vector<Row> rows;
  while (!in.done() && rows.size() < 64) {
    Row row = read_row(in, styles);
    std::vector<std::uint8_t> record;
    pack_row(row, styles, table, scratch, record);
    // The row's uses end at once, so only the preset fullness fills the local table.
    check(same_row(unpack_row(record, table, styles), row), "a packed row reads back other cells");
    release_row(record, table);
    // The history takes a copy; rows keeps the original as the reference.
    history.push_back(Row(row));
    rows.push_back(std::move(row));
  }
  auto check_history = [&](const char* what) {
    check(history.size() == rows.size(), what);
    // read() is checked beside row(), since it decodes into views.
    const DecodedRows read = history.read(0, rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& want = rows[i];
      check(same_row(history.row(i), want), what);
      const RowView v = read[i];
      check(v.size() == want.size() && v.extent() == want.extent() && v.fill() == want.fill(), what);
      for (std::size_t c = 0; c < v.size(); ++c) check(v[c] == want[c], what);
    }
  };
  check_history("a history reads back other rows");
  // Every row but the newest is packed now, so this second pass checks the packed form.
  history.pack_pending();
  check_history("a packed history reads back other rows");

  // The history and the plain rows get the same remap, so they must still agree.
  history.remap_links(remapped);
  history.remap_clusters(remapped);
  for (Row& row : rows) {
    remap_row_link_styles(row, styles, remapped);
    remap_row_cluster_ids(row, remapped);
  }
  check_history("remapped ids differ from the plain rows'");

  // Also checked at size 0, once the last row is gone.
  while (!rows.empty()) {
    (void)history.pop_front();
    rows.erase(rows.begin());
    if (rows.size() % 8 == 0) check_history("a history with rows dropped reads back other rows");
  }
  check(table.live() <= AttributeTable::kMaxSets, "the attribute table grew past its cap");
}

}  // namespace quenlar::history
