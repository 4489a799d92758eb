#pragma once
// The writer of the escape-sequence stream for the client. It remembers what
// the client's terminal already has (SGR state, open hyperlink, cursor
// position, a pending soft wrap, the cell it printed last) so that it writes
// a pen only when it changes, a hyperlink only when it changes, a cursor move
// only when the next cell is not where the cursor already stands, and never a
// character where the client would join it to the cell printed before.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vt/src/screen/diff/missing_wraps.hpp"
#include "vt/src/screen/grid/row.hpp"
#include "vt/src/unicode/grapheme.hpp"

namespace quenlar {
class Screen;
}

namespace quenlar::diff {

// SGR state; never holds WidePad or Wrapped.
struct Pen {
  CellColor fg = kDefaultColor;
  CellColor bg = kDefaultColor;
  CellColor ul_color = kDefaultColor;
  CellFlags flags = 0;
  UnderlineStyle ul_style = UnderlineStyle::None;
  friend bool operator==(const Pen&, const Pen&) = default;
};

inline constexpr Pen kDefaultPen{};

// What update_pen brings the client to: a cell's colours, link, flags and
// underline style.
using CellStyle = Style;

// The Screen's pen as a style (its link id included).
CellStyle pen_style_of(const Screen& s);

enum class CursorState : std::uint8_t {
  Known = 0,        // the client cursor is at (row, col)
  PendingWrap = 1,  // the last cell of `row` was written with autowrap on
  Unknown = 2,      // the next cell is written after a cursor position sequence
};

// Where the client's terminal printed the last cell of this stream, and what
// that cell ended with: a character written while the cursor stands there
// may join that cell on the client. A client joins only what it printed last
// and while its cursor has not left the place after it (some forget it on any
// cursor movement, ours when the cursor stands elsewhere), so that place and
// that tail decide.
struct PrintEnd {
  bool known = false;  // false: nothing written yet, the client's last print is unknown
  bool pending_wrap = false;
  std::int32_t row = 0;
  std::int32_t col = 0;
  JoinTail tail = kUnknownTail;
};

struct LinkStrings {
  std::string id;
  std::string uri;
};

// A stream this long is given room at once for a whole screen of cells of
// kRoomBytesPerCell each, as a screen whose every cell has colours of its
// own writes (about 40 bytes a cell with both colours direct). Grown by
// doubling, a stream of tens of megabytes would hold its old buffer and the
// copy of it together at the end; room taken at once costs a copy of this
// much only, and the pages of the room that nothing is written to take no
// memory.
inline constexpr std::size_t kLargeStreamBytes = std::size_t{1} << 20;
inline constexpr std::size_t kRoomBytesPerCell = 48;

// Built by each user for one stream; the users set every field.
struct Renderer {
  MissingWraps missing_wraps;  // rows whose soft wrap is written again where autowrap can carry it
  std::string out;
  std::optional<LinkStrings> link;  // the OSC 8 hyperlink last written
  std::optional<Pen> pen;           // the SGR state last written; absent: unknown
  const Screen* source = nullptr;   // the tables that give the cells' ids meaning
  std::int32_t row = 0;
  std::int32_t col = 0;
  CursorState cursor_state = CursorState::Unknown;
  std::int32_t bottom = 0;  // the bottom row of the client's scroll region
  bool autowrap = true;
  bool rewrap_all = false;
  PrintEnd client_print;  // the cell the client printed last in this stream
  // The style last looked up for update_pen_for, and the table it came from:
  // a row's neighbouring cells mostly share their style id.
  const StyleTable* looked_up_table = nullptr;
  StyleId looked_up_id = kDefaultStyleId;
  CellStyle looked_up{};

  // Writes cells [from, to) of row `row_index`; `continues` says that the row
  // above soft-wraps into this one at the client. The span may end one cell
  // after `to` when a wide character starts at to - 1.
  void render_span(std::int32_t row_index, RowView cells, std::int32_t from, std::int32_t to,
                   bool continues);
  // Once the stream is large, room for what a whole screen of cells with
  // colours of their own writes, at once (see kLargeStreamBytes), or for as
  // much again as it holds, whichever is more.
  void reserve_ahead();
  // Brings the client's SGR state and hyperlink to the style's.
  void update_pen(const CellStyle& style);
  // The same for the style of a cell of `source`.
  void update_pen_for(const Cell& c);
  // "\e[0m" unless the client's pen is known to be the default one.
  void reset_pen();
  // Prints a blank at (r, c) and moves back there, so that the next character
  // joins nothing on the client. Rare, so kept out of the cell loop.
  [[gnu::cold, gnu::noinline]] void break_join(std::int32_t r, std::int32_t c);
  // Brings the client's cursor to column c of the tracked row, writing CHA
  // when it may stand elsewhere.
  void move_to_column(std::int32_t c);
  // Tracks the cursor at (r, c) without writing anything.
  void set_known(std::int32_t r, std::int32_t c) {
    row = r;
    col = c;
    cursor_state = CursorState::Known;
  }
  bool known_at(std::int32_t r, std::int32_t c) const {
    return cursor_state == CursorState::Known && row == r && col == c;
  }
};

}  // namespace quenlar::diff
