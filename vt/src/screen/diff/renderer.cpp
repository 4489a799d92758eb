#include "vt/src/screen/diff/renderer.hpp"

#include <algorithm>

#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/diff/writers.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/unicode/width.hpp"

namespace quenlar::diff {

namespace {

// SGR parameter of each attribute bit, in the order they are written.
struct AttrParam {
  CellFlags flag;
  char param;
};
constexpr AttrParam kAttrParams[] = {
    {CellFlag::Bold, '1'},    {CellFlag::Faint, '2'},  {CellFlag::Italic, '3'},
    {0, '4'},  // underline: from ul_style, not a flag
    {CellFlag::Blink, '5'},   {CellFlag::Inverse, '7'}, {CellFlag::Hidden, '8'},
    {CellFlag::Strike, '9'},
};

void push_sgr(std::string& out, const CellStyle& s) {
  out.append("\x1b[0");
  for (const AttrParam& a : kAttrParams) {
    const bool on = a.flag == 0 ? s.ul_style != UnderlineStyle::None : (s.flags & a.flag) != 0;
    if (on) {
      out.push_back(';');
      out.push_back(a.param);
    }
  }
  push_sgr_color(out, 30, s.fg);
  push_sgr_color(out, 40, s.bg);
  out.push_back('m');
  const auto ul = static_cast<std::uint8_t>(s.ul_style);
  if (ul > 1) {
    out.append("\x1b[4:");
    push_decimal(out, ul);
    out.push_back('m');
  }
  if (s.ul_color >= 0) {
    const auto c = static_cast<std::uint32_t>(s.ul_color);
    out.append("\x1b[58:");
    if (c <= 0xFFFFFF) {
      out.append("5:");
      push_decimal(out, c);
    } else {
      out.append("2::");
      push_decimal(out, (c >> 16) & 0xFF);
      out.push_back(':');
      push_decimal(out, (c >> 8) & 0xFF);
      out.push_back(':');
      push_decimal(out, c & 0xFF);
    }
    out.push_back('m');
  }
}

}  // namespace

CellStyle pen_style_of(const Screen& s) { return s.cursor.pen(); }

void Renderer::update_pen_for(const Cell& c) {
  if (source == nullptr) {
    update_pen(CellStyle{});
    return;
  }
  const StyleTable* table = &source->styles();
  if (table != looked_up_table || c.style() != looked_up_id) {
    looked_up = (*table)[c.style()];
    looked_up_table = table;
    looked_up_id = c.style();
  }
  update_pen(looked_up);
}

void Renderer::update_pen(const CellStyle& style) {
  const Pen want{style.fg, style.bg, style.ul_color, static_cast<CellFlags>(style.flags & ~kLayoutFlags),
                 style.ul_style};
  if (!pen || *pen != want) {
    CellStyle s = style;
    s.flags = want.flags;
    push_sgr(out, s);
    pen = want;
  }
  // No link, and none written: most cells.
  if (style.link == 0 && link && link->id.empty() && link->uri.empty()) return;
  const LinkText lt = source != nullptr ? link_text(*source, style.link) : LinkText{};
  if (link && link->id == lt.id && link->uri == lt.uri) return;
  push_osc8_link(out, lt.id, lt.uri);
  if (!link) link.emplace();
  link->id.assign(lt.id);
  link->uri.assign(lt.uri);
}

void Renderer::reset_pen() {
  if (pen && *pen == kDefaultPen) return;
  out.append("\x1b[0m");
  pen = kDefaultPen;
}

void Renderer::move_to_column(std::int32_t c) {
  if (known_at(row, c)) return;
  push_column(out, c);
  set_known(row, c);
}

namespace {

// Whether the client's cursor, in `state` at (row, col), stands where the
// client printed last, so that what it prints now may join that cell.
bool at_print_end(const PrintEnd& print, CursorState state, std::int32_t row, std::int32_t col) {
  // A pending wrap is only ever left by the cell written last.
  return !print.known || state == CursorState::PendingWrap ||
         (!print.pending_wrap && print.row == row && print.col == col);
}

}  // namespace

// The host keeps the next character in a cell of its own: a blank printed
// at its place and a move back leave the client nothing to join it to.
void Renderer::break_join(std::int32_t r, std::int32_t c) {
  out.push_back(' ');
  push_column(out, c);
  set_known(r, c);
}

void Renderer::reserve_ahead() {
  if (source == nullptr) return;
  const std::size_t cells = static_cast<std::size_t>(std::max(source->cols(), 0)) *
                            static_cast<std::size_t>(std::max(source->rows(), 0));
  // A stream longer than that (or a small screen's) grows by doubling.
  const std::size_t room = out.size() + std::max(out.size(), cells * kRoomBytesPerCell);
  if (out.capacity() < room) out.reserve(room);
}

void Renderer::render_span(std::int32_t row_index, RowView cells, std::int32_t from, std::int32_t to,
                           bool continues) {
  if (out.size() >= kLargeStreamBytes && out.capacity() - out.size() < kLargeStreamBytes) [[unlikely]]
    reserve_ahead();
  const auto n = static_cast<std::int32_t>(cells.size());
  if (to > n) to = n;
  if (from < 0) from = 0;
  if (from >= to) return;
  const bool carried = cursor_state == CursorState::PendingWrap && from == 0 && continues && row + 1 == row_index;
  if (!known_at(row_index, from) && !carried) {
    push_cursor_position(out, row_index, from);
    set_known(row_index, from);
  }
  row = row_index;
  // What the next cell may join on the client: what it printed before the
  // span only where that print left the cursor, then the cell written just
  // before, unless a cursor move came between.
  JoinTail tail = at_print_end(client_print, cursor_state, row_index, from) ? client_print.tail : kNothingToJoin;
  std::int32_t end = 0;  // where the client's own width put its cursor after the last cell
  std::int32_t k = from;
  // The style the pen was brought to last in this span: nothing else changes
  // the pen meanwhile, so a cell of the same style needs no look.
  bool pen_set = false;
  StyleId pen_set_for = kDefaultStyleId;
  while (k < to) {
    const Cell& c = cells[static_cast<std::size_t>(k)];
    if (!pen_set || c.style() != pen_set_for) {
      update_pen_for(c);
      pen_set = true;
      pen_set_for = c.style();
    }
    std::uint32_t ch = 0x20;  // what the client is sent for the cell
    std::int32_t width = 1;   // the columns the client's cursor moves by for it
    std::int32_t step = 1;    // the cells it takes
    bool own = !c.is_wide_tail();  // the cell's cluster goes with it
    const std::uint32_t base = source != nullptr ? source->base_char(c) : c.ch();
    if (own && base != 0) {
      const std::uint32_t w = char_width(base);
      if (w != 2 && k + static_cast<std::int32_t>(w) <= n) {
        ch = base;
        width = static_cast<std::int32_t>(w);
      } else if (w == 2 && k + 1 < n && cells[static_cast<std::size_t>(k + 1)].is_wide_tail()) {
        ch = base;
        width = 2;
        step = 2;
      } else {
        // A left half without its right half, or a character wider than the
        // columns left in the row (the client would wrap it to the next
        // line), is sent as a blank.
        own = false;
      }
    }
    std::span<const std::uint32_t> marks;
    if (own && source != nullptr) marks = source->cluster_marks(c);
    // After a character whose width is not the cells it takes, the client's
    // cursor is wherever its own width table put it.
    if (cursor_state == CursorState::Unknown) {
      move_to_column(k);
      tail = kNothingToJoin;
    }
    if (may_join(tail, ch)) break_join(row_index, k);
    push_utf8(out, ch);
    for (const std::uint32_t cp : marks) push_utf8(out, cp);
    tail = marks.empty() ? join_tail(ch) : join_tail(ch, marks);
    end = k + width;
    k += step;
    if (k >= n) {
      col = n - 1;
      cursor_state = autowrap ? CursorState::PendingWrap : CursorState::Known;
    } else {
      col = k;
      cursor_state = width == step ? CursorState::Known : CursorState::Unknown;
    }
    // The plain ASCII cells in the same style that follow (the row's last
    // cell aside): what the steps above write for each, written at once.
    if (cursor_state == CursorState::Known && marks.empty() && ch >= 0x20 && ch <= 0x7E) {
      const std::int32_t limit = std::min(to, n - 1);
      std::int32_t stop = k;
      while (stop < limit) {
        const Cell& next = cells[static_cast<std::size_t>(stop)];
        const std::uint32_t text = next.text();
        if (next.style() != pen_set_for || text < 0x20 || text > 0x7E) break;
        ++stop;
      }
      if (stop > k) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(stop - k));
        char* bytes = out.data() + at;
        for (std::int32_t i = k; i < stop; ++i) *bytes++ = static_cast<char>(cells[static_cast<std::size_t>(i)].text());
        tail = join_tail(cells[static_cast<std::size_t>(stop - 1)].text());
        end = stop;
        k = stop;
        col = k;
      }
    }
  }
  client_print = PrintEnd{true, end >= n && autowrap, row_index, std::min(end, n - 1), tail};
}

}  // namespace quenlar::diff
