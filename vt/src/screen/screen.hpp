#pragma once
// The Screen: the whole state of the terminal emulator, and every operation on
// it. There is no other emulator state, no thread and no callback: the owner
// feeds bytes and reads the grid, the tables, the modes and the queues.
//
// Fields are grouped in sub-records by concern. The grid rows are private: all
// writes to a grid row go through write_row(), whole-grid changes (rotation on
// scroll, the alternate-screen swap, reflow) through mutable_grid(), so the row
// storage can change without touching the emulator logic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vt/src/screen/grid/pen_cache.hpp"
#include "vt/src/screen/grid/row.hpp"
#include "vt/src/screen/grid/sgr_cache.hpp"
#include "vt/src/screen/history/history.hpp"
#include "vt/src/screen/images/image_types.hpp"
#include "vt/src/screen/parser/plain_sgr.hpp"

namespace quenlar {

// ---------------------------------------------------------------------------
// Small records
// ---------------------------------------------------------------------------

enum class CursorShape : std::uint8_t { Block = 0, Bar = 1, Underline = 2 };

// One DECSC slot. The pen's hyperlink is not saved.
struct SavedCursor {
  std::int32_t col = 0;
  std::int32_t row = 0;
  CellColor fg = kDefaultColor;
  CellColor bg = kDefaultColor;
  CellColor ul_color = kDefaultColor;
  CellFlags flags = 0;
  UnderlineStyle ul_style = UnderlineStyle::None;
  bool pending_wrap = false;
  bool origin_mode = false;
  friend bool operator==(const SavedCursor&, const SavedCursor&) = default;
};

// Where the last printed character went; all -1 (and false) when none.
struct LastPrint {
  std::int32_t row = -1;
  std::int32_t col = -1;
  std::int32_t next_row = -1;
  std::int32_t next_col = -1;
  bool pending_wrap = false;
  bool present() const { return row >= 0; }
  friend bool operator==(const LastPrint&, const LastPrint&) = default;
};

// The identity the emulator answers device-attribute and version queries with.
struct TerminalIdentity {
  std::string name;
  bool reports_sync_output = false;
  friend bool operator==(const TerminalIdentity&, const TerminalIdentity&) = default;
};

// Switches the owner turns on; all off in a new Screen, kept by RIS.
struct ScreenFeatures {
  bool background_erase = false;  // erased, inserted and scrolled-in cells take pen_bg
  bool orphan_mark_base = false;  // a mark with nothing before it gets a U+00A0 base
  bool osc1_icon_only = false;    // OSC 1 sets the icon name only
  bool clipboard_writes = false;  // OSC 52 writes are queued
  bool osc_relay = false;         // OSC 9, 777 and 133 are queued for relaying
  bool link_ids = false;          // the id= parameter of OSC 8 is stored with the link
  bool status_events = false;     // status and progress changes are queued as events
  friend bool operator==(const ScreenFeatures&, const ScreenFeatures&) = default;
};

struct StringPairHash {
  std::size_t operator()(const std::pair<std::string, std::string>& p) const noexcept {
    const std::size_t a = std::hash<std::string>{}(p.first);
    const std::size_t b = std::hash<std::string>{}(p.second);
    return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
  }
};

struct CodePointsHash {
  std::size_t operator()(const std::vector<std::uint32_t>& v) const noexcept {
    std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a over the code points
    for (const std::uint32_t cp : v) {
      h ^= cp;
      h *= 0x100000001B3ull;
    }
    return static_cast<std::size_t>(h);
  }
};

// OSC 8 links: entry i is link id i + 1.
struct HyperlinkTable {
  std::vector<std::string> uris;
  std::vector<std::string> ids;
  std::unordered_map<std::pair<std::string, std::string>, std::uint32_t, StringPairHash> index;  // (id, uri) -> link id
  std::uint64_t live_after_compaction = 0;
  friend bool operator==(const HyperlinkTable&, const HyperlinkTable&) = default;
};

// Grapheme clusters: entry i is cluster id i + 1 and holds the cluster's code
// points, its base character first. A cell that holds a cluster holds its id
// in place of a character. Compaction keeps the table far below
// kMaxClusterId.
struct ClusterTable {
  std::vector<std::vector<std::uint32_t>> entries;
  std::unordered_map<std::vector<std::uint32_t>, std::uint32_t, CodePointsHash> index;
  std::uint64_t live_after_compaction = 0;
  friend bool operator==(const ClusterTable&, const ClusterTable&) = default;
};

// One event for the owner, in Screen::queues.events.
struct TerminalEvent {
  struct Title {
    std::string title;
    friend bool operator==(const Title&, const Title&) = default;
  };
  struct AltScreen {
    bool shown = false;
    friend bool operator==(const AltScreen&, const AltScreen&) = default;
  };
  struct ShellState {
    std::string command;
    std::string cwd;
    std::string shell;
    std::int32_t exit_code = 0;
    bool command_running = false;
    bool prompt_seen = false;
    friend bool operator==(const ShellState&, const ShellState&) = default;
  };
  struct CommandFinished {
    std::string command;
    std::int32_t exit_code = 0;
    friend bool operator==(const CommandFinished&, const CommandFinished&) = default;
  };
  struct Clipboard {
    std::string text;
    friend bool operator==(const Clipboard&, const Clipboard&) = default;
  };
  struct Notification {
    std::string text;
    friend bool operator==(const Notification&, const Notification&) = default;
  };
  struct Bell {
    friend bool operator==(const Bell&, const Bell&) = default;
  };
  struct Bastion {
    std::string shell;
    std::string value;
    friend bool operator==(const Bastion&, const Bastion&) = default;
  };
  struct Status {
    std::array<std::string, 4> texts;
    friend bool operator==(const Status&, const Status&) = default;
  };
  struct Progress {
    std::uint8_t state = 0;  // 0: removed
    std::int32_t percent = -1;  // -1: none
    friend bool operator==(const Progress&, const Progress&) = default;
  };

  // Alternatives in their fixed order (index 0 to 9).
  using Value = std::variant<Title, AltScreen, ShellState, CommandFinished, Clipboard, Notification, Bell,
                             Bastion, Status, Progress>;
  Value value;

  friend bool operator==(const TerminalEvent&, const TerminalEvent&) = default;
};

// One OSC 52 write.
struct ClipboardItem {
  std::string selection;  // as given; each char one of c p q s 0-7
  std::string data;       // the base64 text as received
  friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

// One OSC sequence to pass on to the client.
struct OscRelayEntry {
  std::string payload;  // everything after the first ";"
  std::uint16_t code = 0;  // 9, 777 or 133
  bool bel_terminated = false;
  friend bool operator==(const OscRelayEntry&, const OscRelayEntry&) = default;
};

// One status line of the OSC 7501 list.
struct StatusEntry {
  std::string id;
  std::string state;
  std::string text;
  friend bool operator==(const StatusEntry&, const StatusEntry&) = default;
};

// OSC 9;4 progress: state 0 to 4 (0 removes it) and an optional percent.
struct ProgressUpdate {
  std::uint8_t state = 0;
  std::optional<std::uint8_t> percent;
  friend bool operator==(const ProgressUpdate&, const ProgressUpdate&) = default;
};

enum class ParserState : std::uint8_t {
  Ground = 0,
  Escape = 1,
  Csi = 2,
  OscString = 3,
  OscEscape = 4,
  Designate = 5,
  DcsEntry = 6,
  StringIgnore = 7,
  SixelString = 8,
  ApcEntry = 9,
  KittyString = 10,
  TmuxString = 11,
  TmuxEscape = 12,
  StringEscape = 13,
  EscapeIntermediate = 14,
  DcsRequestString = 15,
};

// Result of Screen::append_combining.
struct CombineResult {
  bool attached = false;
  std::uint32_t base = 0;  // the joined cell's ch when attached
};

// ---------------------------------------------------------------------------
// The Screen's sub-records
// ---------------------------------------------------------------------------

// Cursor, pen and print bookkeeping.
struct CursorState {
  std::int32_t cursor_col = 0;
  std::int32_t cursor_row = 0;
  bool pending_wrap = false;
  bool cursor_visible = true;
  CursorShape cursor_shape = CursorShape::Block;
  std::optional<std::uint8_t> cursor_style;  // DECSCUSR parameter 0..6
  std::array<SavedCursor, 2> saved_cursors{};  // 0 main screen, 1 alternate screen

  CellColor pen_fg = kDefaultColor;
  CellColor pen_bg = kDefaultColor;
  CellColor pen_ul_color = kDefaultColor;
  std::uint32_t pen_link = 0;
  CellFlags pen_flags = 0;
  UnderlineStyle pen_ul_style = UnderlineStyle::None;
  // Sets the pen's colours and link from a style's, in one store: the print
  // that follows reads them, and would wait for four narrow stores.
  void set_pen_colors(const Style& s) {
    static_assert(offsetof(CursorState, pen_bg) == offsetof(CursorState, pen_fg) + 4 &&
                  offsetof(CursorState, pen_ul_color) == offsetof(CursorState, pen_fg) + 8 &&
                  offsetof(CursorState, pen_link) == offsetof(CursorState, pen_fg) + 12);
    static_assert(offsetof(Style, bg) == 4 && offsetof(Style, ul_color) == 8 && offsetof(Style, link) == 12);
    std::memcpy(static_cast<void*>(&pen_fg), &s, 16);
  }
  // The pen as a style.
  Style pen() const {
    return Style{pen_fg,   pen_bg, pen_ul_color, pen_link, static_cast<CellFlags>(pen_flags & kStyleFlags),
                 pen_ul_style, 0};
  }

  LastPrint last_print;
  bool zwj_pending = false;        // a ZWJ joined a cell whose base is pictographic
  std::uint32_t last_char = 0x20;  // for REP; kept by RIS

  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// Scroll region, left/right margins and tab stops.
struct Margins {
  std::int32_t scroll_top = 0;
  std::int32_t scroll_bottom = 0;
  std::int32_t left_margin = 0;
  std::int32_t right_margin = 0;
  std::vector<bool> tab_stops;  // one per column
  friend bool operator==(const Margins&, const Margins&) = default;
};

struct Modes {
  bool autowrap = true;            // DECAWM
  bool origin_mode = false;        // DECOM
  bool insert_mode = false;        // IRM
  bool lr_margin_mode = false;     // DECLRMM
  bool alt_screen = false;         // the alternate screen is shown
  bool cursor_keys_app = false;    // DECCKM
  bool bracketed_paste = false;    // 2004
  std::uint32_t mouse_mode = 0;    // 0, 1000, 1002 or 1003
  bool sgr_mouse = false;          // 1006
  bool focus_events = false;       // 1004
  bool alternate_scroll = true;    // 1007
  bool sync_output = false;        // 2026
  bool color_scheme_updates = false;  // 2031
  std::uint8_t kitty_keyboard_flags = 0;
  std::vector<std::uint8_t> kitty_keyboard_stack;  // at most kKittyKeyboardStackLimit
  // The main screen's flags and stack while the alternate screen is shown.
  std::optional<std::pair<std::uint8_t, std::vector<std::uint8_t>>> saved_kitty_keyboard;
  std::optional<std::uint8_t> modify_other_keys;  // absent: off
  friend bool operator==(const Modes&, const Modes&) = default;
};

// History and the saved main grid. (The visible grid is Screen::grid().)
struct Content {
  History history;  // oldest first
  std::uint64_t history_limit = 5000;
  std::uint64_t history_lines = 0;  // rows ever pushed into history; only grows
  std::vector<Row> saved_grid;      // the main screen's rows while the alternate one is shown
  friend bool operator==(const Content&, const Content&) = default;
};

struct Tables {
  HyperlinkTable links;
  ClusterTable clusters;
  friend bool operator==(const Tables&, const Tables&) = default;
};

// Colours answered for queries, and the cell size in pixels for images.
struct Colors {
  std::array<std::uint32_t, 16> palette{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                        0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  std::uint32_t default_fg = 0xE6E6E6;
  std::uint32_t default_bg = 0x000000;
  std::uint32_t cursor_color = 0x39D353;
  std::int32_t cell_width_px = 8;
  std::int32_t cell_height_px = 16;
  friend bool operator==(const Colors&, const Colors&) = default;
};

// Results for the owner, moved out after every chunk.
struct Queues {
  std::string replies;  // bytes for the shell
  std::vector<TerminalEvent> events;
  std::vector<ClipboardItem> clipboard_queue;
  std::vector<OscRelayEntry> relay_queue;
  friend bool operator==(const Queues&, const Queues&) = default;
};

// Shell integration, titles and the status list.
struct ShellIntegration {
  std::string title;
  std::string icon_name;
  std::string command;
  std::string cwd;
  std::string shell;
  std::string osc7_uri;  // raw
  std::int32_t exit_code = 0;
  bool prompt_seen = false;
  bool command_running = false;
  std::optional<ProgressUpdate> progress;
  std::vector<StatusEntry> status_entries;  // oldest first
  friend bool operator==(const ShellIntegration&, const ShellIntegration&) = default;
};

// Images placed on the grid and the transfers in progress.
struct Images {
  std::vector<ImagePlacement> placements;  // oldest first
  std::vector<ImageFile> image_files;
  KittyImageStore kitty_images;
  std::string kitty_chunks;
  KittyCommand kitty_command;  // a=t, t=d, f=32, d=a; kept by RIS
  bool kitty_chunking = false;
  std::string multipart_data;
  FileArgs multipart_args;  // kept by RIS
  bool multipart_active = false;
  std::uint32_t image_generation = 0;  // kept by RIS
  ImageChunkWork chunk_work;           // kept by RIS; reset by drop_chunk_images
};

// Parser state and the buffers of the current sequence.
struct ParserFields {
  ParserState parser_state = ParserState::Ground;
  std::string csi_buffer;
  std::string osc_buffer;
  std::string string_buffer;
  std::string tmux_passthrough;
  // Passes that parsed passthrough content since the Screen was made (RIS
  // keeps it): such content runs when a feed ends, so where the output was
  // cut decides its place.
  std::uint64_t passthrough_passes = 0;
  std::uint8_t esc_intermediate = 0;
  std::uint8_t dcs_intermediate = 0;
  std::uint8_t dcs_request = 0;  // 0, '$' or '+'
  std::uint8_t designating_set = 0;  // 1..4 for G0..G3
  bool g0_graphics = false;
  bool g1_graphics = false;
  std::uint8_t active_set = 0;  // 0 G0 (SI), 1 G1 (SO)
  bool sixel_active = false;
  bool kitty_active = false;

  std::vector<std::uint32_t> csi_params;
  std::vector<bool> csi_param_colon;
  std::vector<std::uint32_t> decode_buffer;
  std::string utf8_tail;
  std::string utf8_scratch;
  friend bool operator==(const ParserFields&, const ParserFields&) = default;
};

// ---------------------------------------------------------------------------
// The Screen
// ---------------------------------------------------------------------------

class Screen {
 public:
  // Most entries kept on the kitty keyboard stack.
  static constexpr std::size_t kKittyKeyboardStackLimit = 16;
  // Most status entries and image placements kept; older ones are dropped.
  static constexpr std::size_t kStatusEntryLimit = 64;
  static constexpr std::size_t kPlacementLimit = 64;

  // The power-on state at that size; a size that is not positive gives 80 x 24.
  Screen(std::int32_t cols, std::int32_t rows);
  // The same, its cells' styles kept in `styles` (a copy made for a state
  // shares its original's table).
  Screen(std::int32_t cols, std::int32_t rows, std::shared_ptr<StyleTable> styles);
  static Screen create(std::int32_t cols, std::int32_t rows) { return Screen(cols, rows); }

  // Full reset (RIS) to the given size (not positive: 80 x 24).
  void reset(std::int32_t cols, std::int32_t rows);

  // --- size and grid access --------------------------------------------------
  std::int32_t cols() const { return cols_; }
  std::int32_t rows() const { return rows_; }
  // The grid rows, top to bottom. A full-screen scroll advances a ring
  // offset instead of moving the rows (see top_); this puts the rows back in
  // order first, so a reference taken from it goes stale at the next scroll.
  const std::vector<Row>& grid() const {
    put_rows_in_order();
    return grid_;
  }
  const Row& row(std::int32_t r) const { return grid_[physical_row(r)]; }
  const Cell& cell(std::int32_t r, std::int32_t c) const { return grid_[physical_row(r)][static_cast<std::size_t>(c)]; }
  // The one write accessor of a grid row.
  Row& write_row(std::int32_t r) { return grid_[physical_row(r)]; }
  // Whole-grid changes: row rotation, the alternate-screen swap, reflow. The
  // caller keeps the grid at rows() rows of cols() cells.
  std::vector<Row>& mutable_grid() {
    put_rows_in_order();
    return grid_;
  }
  // Sets the size fields only (apply_size keeps grid and fields in step).
  void set_size_fields(std::int32_t cols, std::int32_t rows) {
    cols_ = cols;
    rows_ = rows;
  }

  // The cursor lies inside the grid.
  bool cursor_in_grid() const {
    return cursor.cursor_row >= 0 && cursor.cursor_row < rows_ && cursor.cursor_col >= 0 && cursor.cursor_col < cols_;
  }
  // lr_margin_mode is on and the margins do not span the whole width.
  bool horizontal_margins_in_force() const {
    return modes.lr_margin_mode && (margins.left_margin > 0 || margins.right_margin < cols_ - 1);
  }
  // The first broken invariant of the record, or empty when all hold: grid
  // and tab-stop sizes, region and margin bounds, the cursor inside the grid,
  // the history within its limit, right halves after double-width characters,
  // valid table ids, no ch 0 and no colour below -1.
  std::string verify_invariants() const;

  // cols() blank cells, with pen_bg as background when background_erase is on.
  Row blank_row_with_bg() const;
  // The blank cell that erasing writes: pen_bg as background when
  // background_erase is on, else the plain blank cell.
  Cell erased_cell() const {
    if (!features.background_erase || cursor.pen_bg == kDefaultColor) return kBlankCell;
    return background_erased_cell();
  }

  // --- styles ----------------------------------------------------------------
  // The table that the style ids of this Screen's cells refer to. A copy of
  // a Screen shares it with the original, so their cells compare by bytes.
  StyleTable& styles() const { return *styles_; }
  const std::shared_ptr<StyleTable>& style_table() const { return styles_; }
  // Makes this Screen, which holds no styled cell yet, use `with`'s table,
  // or `table`.
  void share_styles(const Screen& with) { use_styles(with.styles_); }
  void use_styles(std::shared_ptr<StyleTable> table);
  // Handles of its style table that a Screen holds itself (its own and its
  // history's): an owner that counts the table's holders counts these.
  static constexpr long kStyleTableHandles = 2;
  Style style_of(const Cell& c) const { return (*styles_)[c.style()]; }
  // A cell of character ch in style s.
  Cell make_cell(std::uint32_t ch, const Style& s) const { return Cell(ch, styles_->intern(s)); }
  // The pen's style id: found in the table once per change of the pen, on
  // the first print after it, not once per cell. Inline, as every run of
  // text asks; field by field, since the pen's fields are set one by one and
  // a comparison of a record built from them would wait for their stores.
  StyleId pen_style() const {
    const CursorState& c = cursor;
    if (c.pen_fg == pen_key_.fg && c.pen_bg == pen_key_.bg && c.pen_ul_color == pen_key_.ul_color &&
        c.pen_link == pen_key_.link && (c.pen_flags & kStyleFlags) == pen_key_.flags &&
        c.pen_ul_style == pen_key_.ul_style)
      return pen_id_;
    return find_pen_style();
  }
  // The cell's character, or its cluster's base character.
  std::uint32_t base_char(const Cell& c) const { return c.has_cluster() ? cluster_base(c) : c.ch(); }
  // The code points joined to the base character of a cell's cluster (none
  // for a plain cell or an id outside the table).
  std::span<const std::uint32_t> cluster_marks(const Cell& c) const {
    return c.has_cluster() ? marks_of_cluster(c) : std::span<const std::uint32_t>{};
  }
  // Marks every style id the Screen holds: grid, saved grid, the history's
  // plain rows, the pen's.
  void mark_styles(StyleMarks& marks) const;
  // Collects the style table when a collection is due and nothing but this
  // Screen holds the table (feed does this after every chunk; an owner that
  // shares the table collects it with its other holders).
  void collect_styles_if_alone();

  // --- byte and code point entry ---------------------------------------------
  // One chunk of shell output: decodes it (an incomplete UTF-8 sequence at its
  // end waits in utf8_tail for the next call), runs the parser over it, then
  // parses completed tmux passthrough content the same way, in at most 16
  // passes (nested passthrough left after them waits for the next call). The
  // host's feed adds its own bookkeeping around this.
  void feed(std::string_view bytes);
  // Runs the state machine over code points; any split of the input gives the
  // same result.
  void advance(std::span<const std::uint32_t> code_points);

  // --- controls and cursor ---------------------------------------------------
  void execute_c0(std::uint32_t c);
  // The ESC functions: 7 DECSC, 8 DECRC, D IND, E NEL, H HTS, M RI, c RIS.
  void escape_function(std::uint32_t final_char);
  void index();
  void reverse_index();
  void save_cursor(std::size_t slot);
  void restore_cursor(std::size_t slot);
  std::size_t cursor_slot() const { return modes.alt_screen ? 1 : 0; }
  void alignment_pattern();
  void cursor_home();
  std::int32_t next_tab_stop(std::int32_t n, std::int32_t column) const;

  // --- control sequences -----------------------------------------------------
  void csi_dispatch(std::uint8_t final_byte);

  // --- printing and clusters -------------------------------------------------
  void print(std::uint32_t cp);
  CombineResult append_combining(std::uint32_t cp);
  void combining_without_base(std::uint32_t cp);
  void unwrap_last_history_row();
  void compact_clusters();
  // Rows or cells moved under the cursor, or the cell was erased: the cell
  // last_print names holds something else now, so nothing may join it.
  void forget_last_print() { cursor.last_print = LastPrint{}; }

  // --- editing and scrolling -------------------------------------------------
  void scroll_up_one();
  void scroll_down_one();
  // Moves the cells between the side margins of rows top..bottom up or down
  // by `count` rows at once (the same as `count` single steps), blanking the
  // rows that come free.
  void scroll_rect(std::int32_t top, std::int32_t bottom, bool up, std::int32_t count = 1);
  void erase_in_display(std::uint32_t mode);
  void erase_in_line(std::uint32_t mode);
  // Blanks columns [start, end) of grid row r (repairing cuts at both ends);
  // erasing the cell last printed ends its print context.
  void erase_in_row(std::int32_t r, std::int32_t start, std::int32_t end);
  void insert_lines(std::int32_t n);
  void delete_lines(std::int32_t n);
  void insert_blank_chars(std::int32_t n);
  void delete_chars(std::int32_t n);
  void erase_chars(std::int32_t n);
  void shift_chars_in_margins(std::int32_t n, bool insert);

  // --- graphic rendition -----------------------------------------------------
  // SGR from the collected parameter bytes.
  void select_graphic_rendition();
  // SGR from parameters already split, with `colon` saying for each whether
  // a ":" stood before it (nullptr: none did).
  void apply_graphic_rendition(std::span<const std::uint32_t> params, const std::vector<bool>* colon);
  // SGR 0 (or no parameter), the commonest: what the two above leave, without
  // parsing anything.
  void reset_graphic_rendition();
  // The SGR of digits and ";" whose parameter bytes start at `bytes` (after
  // ESC [), taken whole by a pen of id `from` (pen_style()): the pen after
  // it, its id found with it (from the SGR cache when the same sequence met
  // the same pen lately). Returns the bytes it took, up to and including the
  // "m", and the pen's id, or length 0, changing nothing, when the bytes do
  // not hold such a sequence whole.
  TakenSgr take_plain_sgr(const std::uint8_t* bytes, std::size_t n, StyleId from);

  // --- hyperlinks ------------------------------------------------------------
  std::uint32_t intern_hyperlink(std::string_view id, std::string_view uri);
  void compact_hyperlinks();

  // --- modes -----------------------------------------------------------------
  void set_private_modes(bool set);
  void soft_reset();
  void push_kitty_keyboard_flags(std::uint32_t flags);
  void set_modify_other_keys();
  void report_modify_other_keys();

  // --- replies to the shell ----------------------------------------------------
  void answer_dcs_request();
  void report_ansi_mode(std::uint32_t mode);
  void report_private_mode(std::uint32_t mode);           // CSI ? Ps $ p
  void report_primary_device_attributes();                // DA1, CSI c
  void report_secondary_device_attributes();              // DA2, CSI > c
  void report_tertiary_device_attributes();               // DA3, CSI = c
  void report_status();                                   // DSR 5
  void report_cursor_position(bool extended);             // DSR 6, DECXCPR (CSI ? 6 n)
  void report_color_scheme();                             // CSI ? 996 n
  void report_kitty_keyboard_flags();                     // CSI ? u
  void report_window(std::uint32_t what);                 // CSI 18 t, CSI 19 t
  void report_version();                                  // XTVERSION, CSI > q

  // --- operating system commands and status ----------------------------------
  void osc_dispatch(bool bel_terminated);
  bool set_cwd(std::string_view path);
  void set_progress(ProgressUpdate update);
  void queue_osc_relay(std::uint16_t code, std::string_view payload, bool bel_terminated);
  void emit_shell_state();
  void publish_status();

  // --- images ----------------------------------------------------------------
  void finish_sixel();
  void handle_kitty_graphics();
  void kitty_graphics_reply(const KittyCommand& command, bool ok, std::string_view message);
  std::uint32_t place_image(std::string_view data, std::int32_t pixel_width, std::int32_t pixel_height,
                            std::uint32_t image_number, std::int32_t cols, std::int32_t rows,
                            bool move_cursor);
  void place_inline_file_image(std::string_view bytes, const FileArgs& args);

  // --- row storage -----------------------------------------------------------
  // Grid and saved rows whose storage is much larger than what they store,
  // and that nothing shares yet, get storage of their size: done before a
  // copy of the Screen shares them, so what the copy holds on to is no more
  // than the cells it shows.
  void right_size_rows();

  // --- resize and reflow -----------------------------------------------------
  void reflow_history(History& history, std::int32_t width);
  void apply_size(std::int32_t cols, std::int32_t rows);

  // --- the state, by concern -------------------------------------------------
  CursorState cursor;
  Margins margins;
  Modes modes;
  Content content;
  Tables tables;
  Colors colors;
  Queues queues;
  std::optional<TerminalIdentity> identity;  // kept by RIS
  ScreenFeatures features;                   // kept by RIS
  ShellIntegration integration;
  Images images;
  ParserFields parser;

 private:
  // Parser internals.
  template <typename Char>
  std::size_t print_ascii_run(const Char* text, std::size_t n);
  // Prints UTF-8 text from bytes in Ground and returns the bytes it took:
  // up to a control, or to a sequence that the bytes end inside.
  std::size_t print_text_run(const std::uint8_t* bytes, std::size_t n);
  std::size_t collect_csi_run(const std::uint8_t* bytes, std::size_t n);
  // After ESC [ in Ground: returns the bytes of the sequence it took.
  std::size_t collect_and_dispatch_csi(const std::uint8_t* bytes, std::size_t n);
  void feed_decoded(std::string_view bytes);

  // Printing internals.
  void write_char(std::uint32_t cp, std::int32_t w);
  // What a run of cells written from the cursor's column up to `end` leaves,
  // as printing them one by one would: the cut right half at `end`, the
  // cursor, the pending wrap and the last print (at last_col, last_char).
  void end_text_run(Row& row, std::int32_t end, std::int32_t last_col, std::uint32_t last_char);
  bool last_print_current() const;
  void line_feed_in_region();

  // Scrolling internals.
  void push_history(std::vector<Row>::iterator row_it, bool keep_in_history);
  void blank_whole_row(Row& row) { row.assign(static_cast<std::size_t>(cols_), erased_cell()); }
  void unwrap_row(std::int32_t r);
  void move_placements(std::int32_t delta) {
    if (!images.placements.empty()) move_placements_by(delta);
  }
  void move_placements_by(std::int32_t delta);

  // Control sequence internals.
  void pop_kitty_keyboard_flags(std::uint32_t n);
  void set_kitty_keyboard_flags(std::uint32_t flags, std::uint32_t mode);

  // pen_style() when the pen changed since it last asked.
  [[gnu::noinline]] StyleId find_pen_style() const;
  // erased_cell() when background erase gives it the pen's background.
  Cell background_erased_cell() const;
  // base_char() and cluster_marks() of a cell that holds a cluster.
  std::uint32_t cluster_base(const Cell& c) const;
  std::span<const std::uint32_t> marks_of_cluster(const Cell& c) const;

  std::vector<std::uint32_t> cluster_scratch_;  // reused by append_combining
  std::shared_ptr<StyleTable> styles_;
  // The pen pen_id_ was found for, and the background erase_id_ was: each is
  // looked up again only when it changes, and a pen used lately is found in
  // pens_ first.
  mutable Style pen_key_{};
  mutable StyleId pen_id_ = kDefaultStyleId;
  mutable PenCache pens_;
  SgrCache sgr_cache_;
  mutable CellColor erase_bg_ = kDefaultColor;
  mutable StyleId erase_id_ = kDefaultStyleId;
  std::int32_t cols_ = 80;
  std::int32_t rows_ = 24;

  // The grid as a ring: grid_[top_] is row 0. Only a full-screen scroll up
  // moves top_ (saving the rotation of every row handle per line); every
  // other access that needs the rows in order restores top_ == 0 first, the
  // const ones too, which is why these are mutable. So the rotation is paid
  // once per look at the whole grid (a snapshot's), not once per chunk of
  // output. A Screen that shares itself between threads (a snapshot's copy)
  // is never scrolled, so its rows stay in order and its reads never write.
  std::size_t physical_row(std::int32_t r) const {
    std::size_t i = top_ + static_cast<std::size_t>(r);
    if (i >= grid_.size()) i -= grid_.size();
    return i;
  }
  void put_rows_in_order() const;
  void shift_lines(std::int32_t n, bool insert);
  mutable std::vector<Row> grid_;
  mutable std::size_t top_ = 0;
  bool parsing_ = false;  // set while feed() or advance() runs
};

// Keeps, in order, the placements that still reach into a screen of that many
// rows (row + rows > 0 and row < screen_rows).
void retain_visible_placements(std::vector<ImagePlacement>& placements, std::int32_t screen_rows);

}  // namespace quenlar
