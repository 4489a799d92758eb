// Building the host terminal and applying the scrollback settings.

#include "src/state/terminal.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "src/common/version.hpp"
#include "src/state/terminal_history.hpp"

namespace quenlar {

namespace {

// History rows a new terminal keeps before the settings are applied.
constexpr std::uint64_t kDefaultHistoryRows = 1000;

}  // namespace

void trim_history_to_limit(Screen& screen) {
  screen.content.history.trim_to(static_cast<std::size_t>(screen.content.history_limit));
}

Terminal Terminal::create(std::uint16_t width, std::uint16_t height, const QueryColors& colours) {
  Terminal t(Screen(width, height));
  Screen& s = t.screen;
  s.content.history_limit = kDefaultHistoryRows;
  trim_history_to_limit(s);
  s.features.background_erase = true;
  s.features.orphan_mark_base = true;
  s.features.osc1_icon_only = true;
  s.features.clipboard_writes = true;
  s.features.osc_relay = true;
  s.features.link_ids = true;
  s.features.status_events = false;
  s.identity = TerminalIdentity{std::string(kNameAndVersion), true};
  s.colors.default_fg = colours.fg;
  s.colors.default_bg = colours.bg;
  s.colors.cursor_color = colours.cursor;
  t.osc133_log = std::make_shared<Osc133Log>();
  t.sync_scrollback_store();
  return t;
}

void Terminal::set_scrollback(const ScrollbackSettings& settings) {
  rows = std::min(settings.rows, kMaxHistoryRows);
  replay = settings.replay;
  live = settings.live;
  screen.content.history_limit = settings.replay != 0 ? rows : 0;
  trim_history_to_limit(screen);
  if (settings.rows == 0 || settings.replay == 0) {
    replay_mode = ReplayMode::None;
    replay_cache.reset();
  }
  sync_scrollback_store();
}

void Terminal::sync_scrollback_store() {
  if (!(live && rows != 0 && replay != 0)) {
    // Snapshots that still hold the old store keep it until they go.
    store.reset();
    return;
  }
  const std::uint64_t limit = std::min(rows, replay);
  if (!store) {
    store = std::make_shared<SharedScrollbackStore>(limit, history_form);
    store->lock()->reset(screen);
    return;
  }
  store->lock()->set_limit(limit);
}

void Terminal::pack_history() {
  screen.content.history.pack_settled();
  if (store) store->lock()->pack_settled();
}

void Terminal::pack_all_history() {
  screen.content.history.pack_pending();
  if (store) store->lock()->pack_pending();
}

void Terminal::settle_storage() {
  // Packed rows keep their styles by value, so the collection after the
  // packing no longer finds the ids those rows held.
  pack_all_history();
  collect_styles_when(screen.styles().collection_useful());
}

void Terminal::use_style_table(std::shared_ptr<StyleTable> table) {
  screen.use_styles(std::move(table));
  if (store) store->lock()->reset(screen);
}

void Terminal::hold_styles_of(const std::shared_ptr<const Screen>& copy) {
  std::erase_if(style_holders_, [](const std::weak_ptr<const Screen>& held) { return held.expired(); });
  style_holders_.push_back(copy);
}

void Terminal::collect_styles() { collect_styles_when(screen.styles().collection_due()); }

void Terminal::collect_styles_when(bool wanted) {
  if (!wanted) return;
  StyleTable& table = screen.styles();
  std::vector<std::shared_ptr<const Screen>> copies;
  copies.reserve(style_holders_.size());
  for (const std::weak_ptr<const Screen>& held : style_holders_) {
    if (auto copy = held.lock()) copies.push_back(std::move(copy));
  }
  // Any handle of the table that is none of these belongs to a holder this
  // terminal does not know: then nothing is freed.
  long known = Screen::kStyleTableHandles + static_cast<long>(copies.size()) * Screen::kStyleTableHandles;
  std::optional<ScrollbackStoreGuard> locked;
  if (store) {
    locked.emplace(*store);
    known += ScrollbackStore::kStyleTableHandles;
  }
  if (screen.style_table().use_count() != known || screen.content.history.style_table() != screen.style_table())
    return;
  table.collect([&](StyleMarks& marks) {
    screen.mark_styles(marks);
    if (locked) locked->store().mark_styles(marks);
    for (const auto& copy : copies) copy->mark_styles(marks);
  });
}

void Terminal::set_history_form(HistoryForm form) {
  history_form = form;
  screen.content.history.set_form(form);
  if (store) {
    store.reset();
    sync_scrollback_store();
  }
}

}  // namespace quenlar
