#pragma once
// The host terminal: the emulator's Screen plus what the session needs around
// it: the scrollback settings and the live scrollback store, the newest
// clipboard write, the relayed notifications and shell-integration marks, the
// bell count, the snapshot generation, the echo number and the state of a
// scrollback replay. The session loop owns exactly one and uses it on its own
// thread; snapshots share the relayed items by reference.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/settings.hpp"
#include "src/state/scrollback_store.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

// The state of a scrollback replay.
enum class ReplayMode : std::uint8_t {
  None = 0,       // no replay wanted
  Pending = 1,    // waiting (at most 2 s) for the client's size
  Requested = 2,  // every snapshot carries the newest history rows as replay bytes
};

// The newest relayed OSC 133 sequences, oldest first.
using Osc133Log = std::deque<std::shared_ptr<const std::string>>;

// What the replay bytes were rendered for.
struct ReplayKey {
  std::uint64_t history_lines = 0;
  std::uint64_t history_len = 0;
  std::uint64_t resize_count = 0;
  friend bool operator==(const ReplayKey&, const ReplayKey&) = default;
};

struct ReplayCache {
  std::shared_ptr<const std::string> bytes;
  ReplayKey key;
};

class Terminal {
 public:
  // Most history rows a terminal keeps, whatever the settings ask.
  static constexpr std::uint64_t kMaxHistoryRows = 5000;
  // Largest clipboard write kept, so one write cannot make every frame huge;
  // a longer one is dropped uncounted.
  static constexpr std::size_t kClipboardLimit = 65536;
  // Longest relayed sequence (rebuilt, with introducer and terminator) kept,
  // for the same reason; a longer one is dropped uncounted.
  static constexpr std::size_t kRelayLimit = 8192;
  // Most OSC 133 marks kept in the log: a client that missed more only needs
  // the newest.
  static constexpr std::size_t kOsc133LogLimit = 64;
  // Largest window accepted from a client: a 16-bit size of 65535 x 65535
  // would need about 120 GB of cells.
  static constexpr std::uint16_t kMaxCols = 1024;
  static constexpr std::uint16_t kMaxRows = 512;

  // A terminal of that size answering colour queries with `colours`, keeping
  // 1000 history rows and a live store of 300.
  static Terminal create(std::uint16_t width, std::uint16_t height, const QueryColors& colours);

  void set_scrollback(const ScrollbackSettings& settings);
  // Brings `store` in line with rows, replay and live.
  void sync_scrollback_store();
  // Runs one chunk of shell output (any length, also empty) through the
  // emulator; returns the answers to the shell's queries.
  std::string feed(std::string_view bytes);
  // Changes the size, rewrapping the main screen and the history; sizes are
  // clamped to kMaxCols x kMaxRows.
  void resize(std::uint16_t width, std::uint16_t height);
  // Packs the history rows (the Screen's and the store's) that wait plain
  // since the last call; each snapshot does, so rows are packed once per
  // frame, not per line, and the rows a flood drops within a frame not at
  // all.
  void pack_history();
  // Packs every history row that waits plain (but the newest), whenever it
  // came: after a burst, when no frame may come to pack the last rows.
  void pack_all_history();
  // At a quiet moment, before the session returns freed memory: packs every
  // history row that waits plain and then collects the style table even
  // when no collection is due, so that the entries and pages a burst used
  // and nothing holds any more are let go of.
  void settle_storage();
  // The form of the history and the store: the plain form is the reference
  // tests compare with. Set on a new terminal, before any output.
  void set_history_form(HistoryForm form);
  // Makes a new terminal, before any output, keep its styles in `table`.
  void use_style_table(std::shared_ptr<StyleTable> table);
  // A copy of the screen made for a state: it shares the screen's style
  // table, so the collections of that table mark what it holds while it
  // lives.
  void hold_styles_of(const std::shared_ptr<const Screen>& copy);
  // Collects the style table when a collection is due and every holder of
  // the table is known: the screen, the store and the live copies. (feed
  // does this after every chunk.)
  void collect_styles();

  // Fields that own memory first.
  Screen screen;
  std::shared_ptr<const ClipboardItem> clipboard_last;
  std::shared_ptr<const std::string> osc9_last;
  std::shared_ptr<const std::string> osc777_last;
  // Shared with the snapshots; copied before a change while shared.
  std::shared_ptr<Osc133Log> osc133_log;
  std::optional<ReplayCache> replay_cache;
  std::shared_ptr<SharedScrollbackStore> store;

  std::uint64_t rows = 1000;  // history rows kept, at most kMaxHistoryRows
  std::uint64_t replay = 300;  // newest history rows replayed to an attaching client
  bool live = true;           // scrolled output reaches the client as real scrolls
  HistoryForm history_form = HistoryForm::Packed;
  std::uint64_t clipboard_count = 0;
  std::uint64_t osc9_count = 0;
  std::uint64_t osc777_count = 0;
  std::uint64_t osc133_count = 0;
  std::uint64_t bell_count = 0;
  std::uint64_t generation = 0;
  std::uint64_t echo_num = 0;
  std::uint64_t replay_generation = 0;
  ReplayMode replay_mode = ReplayMode::None;
  std::uint64_t resize_count = 0;

 private:
  explicit Terminal(Screen s) : screen(std::move(s)) {}
  void take_events();
  // Collects the style table when `wanted` and every holder is known.
  void collect_styles_when(bool wanted);
  std::vector<std::weak_ptr<const Screen>> style_holders_;
  void take_clipboard();
  void take_relay();
};

}  // namespace quenlar
