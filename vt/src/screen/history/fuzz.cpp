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
  std::uint8_t byte() { return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

CellColor color(Bytes& in) {
  switch (in.byte() % 4) {
    case 0: return kDefaultColor;
    case 1: return in.byte();
    case 2: return direct_color(in.byte(), in.byte(), in.byte());
    default: return static_cast<CellColor>(in.u32());
  }
}

// The attributes of the next cells: each field changes or stays.
void change_attributes(Bytes& in, Cell& c) {
  const std::uint8_t what = in.byte();
  if ((what & 0x01) != 0) c.fg = color(in);
  if ((what & 0x02) != 0) c.bg = color(in);
  if ((what & 0x04) != 0) c.ul_color = color(in);
  if ((what & 0x08) != 0) c.link = (what & 0x80) != 0 ? in.u32() : in.byte();
  if ((what & 0x10) != 0) c.flags = static_cast<CellFlags>(in.byte() | in.byte() << 8);
  if ((what & 0x20) != 0) c.ul_style = static_cast<UnderlineStyle>(in.byte());
}

Row read_row(Bytes& in) {
  const std::size_t width = (std::size_t{in.byte()} << 8 | in.byte()) % (kMaxWidth + 1);
  Cell fill = kBlankCell;
  if ((in.byte() & 1) != 0) {
    fill.ch = in.u32();
    change_attributes(in, fill);
  }
  const std::size_t extent = width == 0 ? 0 : in.byte() % (width + 1);
  Row row(width, fill);
  Cell* cells = row.write_cells(extent);
  Cell pen = kBlankCell;
  for (std::size_t i = 0; i < extent; ++i) {
    const std::uint8_t kind = in.byte();
    if ((kind & 0x80) != 0) change_attributes(in, pen);
    Cell c = pen;
    switch (kind & 0x7) {
      case 0: c.ch = 0x20 + in.byte() % 0x5F; break;
      case 1: c.ch = 0x4E00 + in.byte(); break;
      case 2: c.ch = kWideTail; break;
      case 3: c.ch = in.u32(); break;
      default: c.ch = 'a' + kind % 26; break;
    }
    if ((kind & 0x40) != 0) c.cluster = (kind & 0x20) != 0 ? in.u32() : in.byte();
    cells[i] = c;
  }
  return row;
}

// Every cell, the extent and the fill the same.
bool same_row(const Row& a, const Row& b) {
  return a == b && a.extent() == b.extent() && a.fill() == b.fill();
}

// An id map that moves every id (0 stays 0) and drops some.
std::uint32_t remapped(std::uint32_t id) { return id % 7 == 3 ? 0 : id * 2654435761u + 1; }

template <typename Field>
Row remap_plain(Row row, Field field) {
  Cell* cells = row.write_cells(row.extent());
  for (std::size_t i = 0; i < row.extent(); ++i) {
    if (std::uint32_t& id = field(cells[i]); id != 0) id = remapped(id);
  }
  return row;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  Bytes in(bytes);
  AttributeTable table;
  // A table that is full, or nearly, writes new sets into the rows.
  const std::uint8_t fullness = in.byte();
  if ((fullness & 1) != 0) {
    const std::size_t sets = AttributeTable::kMaxSets - fullness / 2;
    for (std::uint32_t i = 0; i < sets; ++i) {
      (void)table.acquire(CellAttributes{static_cast<CellColor>(i), kDefaultColor, kDefaultColor, 0, 0,
                                         UnderlineStyle::None, 0});
    }
  }
  PackScratch scratch;
  History history;
  const std::uint8_t keeping = in.byte();
  history.set_pending_budget(keeping % 2 == 0 ? 0 : 64);
  history.set_hot_bytes(keeping % 4 < 2 ? 0 : PackedRows::kHotBytes);
  std::vector<Row> rows;
  while (!in.done() && rows.size() < 64) {
    Row row = read_row(in);
    std::vector<std::uint8_t> record;
    pack_row(row, table, scratch, record);
    check(same_row(unpack_row(record, table), row), "a packed row reads back other cells");
    release_row(record, table);
    history.push_back(Row(row));
    rows.push_back(std::move(row));
  }
  auto check_history = [&](const char* what) {
    check(history.size() == rows.size(), what);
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
  history.pack_pending();
  check_history("a packed history reads back other rows");

  history.remap_links(remapped);
  history.remap_clusters(remapped);
  for (Row& row : rows) {
    row = remap_plain(row, [](Cell& c) -> std::uint32_t& { return c.link; });
    row = remap_plain(row, [](Cell& c) -> std::uint32_t& { return c.cluster; });
  }
  check_history("remapped ids differ from the plain rows'");

  while (!rows.empty()) {
    (void)history.pop_front();
    rows.erase(rows.begin());
    if (rows.size() % 8 == 0) check_history("a history with rows dropped reads back other rows");
  }
  check(table.live() <= AttributeTable::kMaxSets, "the attribute table grew past its cap");
}

}  // namespace quenlar::history
