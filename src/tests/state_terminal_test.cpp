// The host terminal: construction, the scrollback settings, and what
// Terminal::feed keeps of each chunk (UTF-8 tail, store update, bells,
// clipboard writes, relayed sequences, images, replies).

#include "src/state/terminal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenlar {
namespace {

// These are the default foreground, background and cursor colours, checked in that order by the
// create test.
constexpr QueryColors kColours{0x112233, 0x445566, 0x778899};

Terminal make_terminal() { return Terminal::create(80, 24, kColours); }

// Reads the store's limit under its lock, which is released at the end of the statement.
std::uint64_t store_limit(Terminal& t) { return t.store->lock()->limit(); }

// create sets a history limit and rows of 1000, a replay of 300 and live on. So the store's limit
// is the replay and its row width is the 80 columns.
TEST(Terminal, CreateSetsFeaturesIdentityColoursAndTheStore) {
  Terminal t = make_terminal();
  const Screen& s = t.screen;
  EXPECT_EQ(s.cols(), 80);
  EXPECT_EQ(s.rows(), 24);
  EXPECT_EQ(s.content.history_limit, 1000u);
  ScreenFeatures want;
  want.background_erase = want.orphan_mark_base = want.osc1_icon_only = want.clipboard_writes = true;
  want.osc_relay = want.link_ids = true;
  EXPECT_EQ(s.features, want);
  ASSERT_TRUE(s.identity.has_value());
  EXPECT_EQ(s.identity->name, "quenlar 0.6.1");
  EXPECT_TRUE(s.identity->reports_sync_output);
  EXPECT_EQ(s.colors.default_fg, 0x112233u);
  EXPECT_EQ(s.colors.default_bg, 0x445566u);
  EXPECT_EQ(s.colors.cursor_color, 0x778899u);
  EXPECT_EQ(t.rows, 1000u);
  EXPECT_EQ(t.replay, 300u);
  EXPECT_TRUE(t.live);
  EXPECT_EQ(t.replay_mode, ReplayMode::None);
  ASSERT_NE(t.osc133_log, nullptr);
  EXPECT_TRUE(t.osc133_log->empty());
  ASSERT_NE(t.store, nullptr);
  EXPECT_EQ(store_limit(t), 300u);
  EXPECT_EQ(t.store->lock()->row_width(), 80);
}

// rows is capped at 5000 and becomes the history limit, unless rows or replay is 0, which keeps no
// history. The store exists only with live on and history kept, with a limit of min(rows, replay),
// so 100 and 300 give 100. Only the settings that keep no history clear a requested replay and its
// cache.
TEST(Terminal, SetScrollback) {
  struct Case {
    const char* what;
    ScrollbackSettings settings;
    std::uint64_t rows, history_limit;
    std::optional<std::uint64_t> store_limit;  // none: no store
    bool replay_cleared;
  };
  const Case cases[] = {
      {"rows are capped at 5000", {6000, 300, true}, 5000, 5000, 300, false},
      {"the store keeps the smaller of rows and replay", {100, 300, true}, 100, 100, 100, false},
      {"replay 0 keeps no history", {1000, 0, true}, 1000, 0, std::nullopt, true},
      {"rows 0 keeps no history", {0, 300, true}, 0, 0, std::nullopt, true},
      {"live off keeps history but no store", {1000, 300, false}, 1000, 1000, std::nullopt, false},
  };
  for (const Case& c : cases) {
    Terminal t = make_terminal();
    // 1000 rows of history show the trim to min(1000, new limit): the 5000 cap keeps them all, and
    // a limit of 0 keeps none.
    for (int i = 0; i < 1000; ++i) t.screen.content.history.push_back(blank_row(80));
    t.replay_mode = ReplayMode::Requested;
    t.replay_cache = ReplayCache{std::make_shared<const std::string>("bytes"), {}};
    t.set_scrollback(c.settings);
    EXPECT_EQ(t.rows, c.rows) << c.what;
    EXPECT_EQ(t.replay, c.settings.replay) << c.what;
    EXPECT_EQ(t.live, c.settings.live) << c.what;
    EXPECT_EQ(t.screen.content.history_limit, c.history_limit) << c.what;
    EXPECT_EQ(t.screen.content.history.size(), std::min<std::uint64_t>(1000, c.history_limit)) << c.what;
    ASSERT_EQ(t.store != nullptr, c.store_limit.has_value()) << c.what;
    if (t.store) {
      EXPECT_EQ(store_limit(t), *c.store_limit) << c.what;
    }
    EXPECT_EQ(t.replay_mode, c.replay_cleared ? ReplayMode::None : ReplayMode::Requested) << c.what;
    EXPECT_EQ(t.replay_cache.has_value(), !c.replay_cleared) << c.what;
  }
}

// Turning live off drops the terminal's store and leaves an outside holder as its only owner.
// Turning it on again builds a new store with limit min(1000, 200) = 200.
TEST(Terminal, StoreComesBackAndIsKeptByItsHolders) {
  Terminal t = make_terminal();
  const std::shared_ptr<SharedScrollbackStore> held = t.store;  // as a snapshot holds it
  t.set_scrollback({1000, 300, false});
  EXPECT_EQ(t.store, nullptr);
  EXPECT_EQ(held.use_count(), 1);
  t.set_scrollback({1000, 200, true});
  ASSERT_NE(t.store, nullptr);
  EXPECT_NE(t.store, held);
  EXPECT_EQ(store_limit(t), 200u);
  // With a store already there, only its limit changes.
  const auto same = t.store;
  // min(50, 200) = 50 becomes the new limit.
  t.set_scrollback({50, 200, true});
  EXPECT_EQ(t.store, same);
  EXPECT_EQ(store_limit(t), 50u);
}

// An incomplete UTF-8 sequence at a chunk's end waits in utf8_tail for the next chunk: E2 82 then
// AC leaves nothing, and E2 then 82 leaves both bytes. A byte that cannot continue the sequence,
// such as 41 after E2 or an ASCII letter, ends it and nothing is kept.
TEST(Terminal, FeedCarriesAnIncompleteUtf8Tail) {
  struct Case {
    std::vector<std::string> chunks;
    std::string tail;
  };
  const Case cases[] = {
      {{"\xE2\x82"}, "\xE2\x82"},
      {{"\xE2\x82", "\xAC"}, ""},
      {{"\xE2", "\x82", "\xAC"}, ""},
      {{"\xE2", "\x82"}, "\xE2\x82"},
      {{"ab\xF0\x9F"}, "\xF0\x9F"},
      {{"\xE2\x82", "A"}, ""},          // the ASCII byte ends the broken sequence
      {{"\xE2\x82", "\xAC\xE2"}, "\xE2"},  // a new tail after the completed one
      {{"\xE2\x41"}, ""},               // broken, not incomplete
      {{std::string(5000, 'a') + "\xE2\x82"}, "\xE2\x82"},  // across the decoder's blocks
  };
  for (const Case& c : cases) {
    Terminal t = make_terminal();
    for (const std::string& chunk : c.chunks) t.feed(chunk);
    EXPECT_EQ(t.screen.parser.utf8_tail, c.tail) << ::testing::PrintToString(c.chunks);
  }
}

// feed drains the event queue, adding each Bell to bell_count and dropping Title and Notification
// without touching the other counters.
TEST(Terminal, FeedCountsBellsAndDropsOtherEvents) {
  Terminal t = make_terminal();
  auto& events = t.screen.queues.events;
  events.push_back(TerminalEvent{TerminalEvent::Bell{}});
  events.push_back(TerminalEvent{TerminalEvent::Title{"t"}});
  events.push_back(TerminalEvent{TerminalEvent::Bell{}});
  events.push_back(TerminalEvent{TerminalEvent::Notification{"n"}});
  const Terminal before = t;
  t.feed("");
  EXPECT_EQ(t.bell_count, 2u);
  EXPECT_TRUE(t.screen.queues.events.empty());
  EXPECT_EQ(t.clipboard_count, before.clipboard_count);
  EXPECT_EQ(t.osc9_count, before.osc9_count);
  EXPECT_EQ(t.clipboard_last, nullptr);
}

// Writes of up to 65536 bytes are counted and the newest is kept. A larger one is neither counted
// nor kept and leaves an earlier write in place. The queue is emptied either way.
TEST(Terminal, FeedKeepsClipboardWritesUpToTheLimit) {
  struct Case {
    std::vector<std::size_t> sizes;
    std::uint64_t count;
    std::optional<std::size_t> kept;
  };
  const Case cases[] = {
      {{65536}, 1, 65536},
      {{65537}, 0, std::nullopt},
      {{10, 20}, 2, 20},         // the last of two writes is kept, both count
      {{10, 65537}, 1, 10},      // a later oversized write does not replace it
  };
  for (const Case& c : cases) {
    Terminal t = make_terminal();
    for (std::size_t n : c.sizes) t.screen.queues.clipboard_queue.push_back(ClipboardItem{"c", std::string(n, 'Q')});
    t.feed("");
    EXPECT_EQ(t.clipboard_count, c.count) << ::testing::PrintToString(c.sizes);
    ASSERT_EQ(t.clipboard_last != nullptr, c.kept.has_value()) << ::testing::PrintToString(c.sizes);
    if (c.kept) {
      EXPECT_EQ(t.clipboard_last->data.size(), *c.kept);
      EXPECT_EQ(t.clipboard_last->selection, "c");
    }
    EXPECT_TRUE(t.screen.queues.clipboard_queue.empty());
  }
}

TEST(Terminal, FeedRebuildsRelayedSequences) {
  Terminal t = make_terminal();
  auto& relay = t.screen.queues.relay_queue;
  relay.push_back(OscRelayEntry{"hello", 9, true});
  relay.push_back(OscRelayEntry{"notify;title;body", 777, false});
  relay.push_back(OscRelayEntry{"A", 133, false});
  relay.push_back(OscRelayEntry{"ignored", 7, true});
  t.feed("");
  ASSERT_NE(t.osc9_last, nullptr);
  EXPECT_EQ(*t.osc9_last, "\x1b]9;hello\a");
  ASSERT_NE(t.osc777_last, nullptr);
  EXPECT_EQ(*t.osc777_last, "\x1b]777;notify;title;body\x1b\\");
  ASSERT_EQ(t.osc133_log->size(), 1u);
  EXPECT_EQ(*t.osc133_log->front(), "\x1b]133;A\x1b\\");
  EXPECT_EQ(t.osc9_count, 1u);
  EXPECT_EQ(t.osc777_count, 1u);
  EXPECT_EQ(t.osc133_count, 1u);
  EXPECT_TRUE(relay.empty());
}

// A rebuilt sequence may be at most 8192 bytes. The overhead is 5 or 6 bytes for code 9, 7 for 777
// with BEL, and 8 for 133 with ESC \. A payload of 8192 minus that is kept, and one byte more is
// dropped uncounted.
TEST(Terminal, FeedDropsRelayedSequencesOverTheLimit) {
  // "\e]9;" + payload + "\a" is the payload and 5 bytes; with ESC \ it is 6.
  struct Case {
    std::uint16_t code;
    std::size_t payload;
    bool bel;
    bool kept;
  };
  const Case cases[] = {
      {9, 8192 - 5, true, true},   {9, 8192 - 4, true, false},
      {9, 8192 - 6, false, true},  {9, 8192 - 5, false, false},
      {777, 8192 - 7, true, true}, {777, 8192 - 6, true, false},
      {133, 8192 - 8, false, true}, {133, 8192 - 7, false, false},
  };
  for (const Case& c : cases) {
    Terminal t = make_terminal();
    t.screen.queues.relay_queue.push_back(OscRelayEntry{std::string(c.payload, 'p'), c.code, c.bel});
    t.feed("");
    const std::uint64_t count = c.code == 9 ? t.osc9_count : c.code == 777 ? t.osc777_count : t.osc133_count;
    EXPECT_EQ(count, c.kept ? 1u : 0u) << c.code << " with " << c.payload;
    const std::size_t size = c.code == 9     ? (t.osc9_last ? t.osc9_last->size() : 0)
                             : c.code == 777 ? (t.osc777_last ? t.osc777_last->size() : 0)
                                             : (t.osc133_log->empty() ? 0 : t.osc133_log->back()->size());
    EXPECT_EQ(size, c.kept ? 8192u : 0u) << c.code << " with " << c.payload;
  }
}

// The log keeps the 64 newest entries, so after 65 the first is gone. A pointer taken at the tenth
// still sees ten, so feed gives the terminal a new log instead of changing one already handed out.
TEST(Terminal, Osc133LogKeepsTheNewest64AndSnapshotsKeepWhatTheySaw) {
  Terminal t = make_terminal();
  std::shared_ptr<const Osc133Log> snapshot;
  for (int i = 1; i <= 65; ++i) {
    t.screen.queues.relay_queue.push_back(OscRelayEntry{"D;" + std::to_string(i), 133, true});
    t.feed("");
    if (i == 10) snapshot = t.osc133_log;  // as a snapshot takes it
  }
  EXPECT_EQ(t.osc133_count, 65u);
  ASSERT_EQ(t.osc133_log->size(), 64u);
  EXPECT_EQ(*t.osc133_log->front(), "\x1b]133;D;2\a");
  EXPECT_EQ(*t.osc133_log->back(), "\x1b]133;D;65\a");
  ASSERT_EQ(snapshot->size(), 10u);
  // Entry 6 is index 5 in the snapshot and index 4 in the current log, which dropped entry 1.
  EXPECT_EQ(*snapshot->back(), "\x1b]133;D;10\a");
  // Entries themselves are shared, not copied.
  EXPECT_EQ((*snapshot)[5], (*t.osc133_log)[4]);
}

// feed returns the queued replies and clears them, and it empties the placements, image files and
// kitty images. It also passes the three counted history rows to the store, so a second feed has
// no replies left.
TEST(Terminal, FeedEmptiesImagesUpdatesTheStoreAndReturnsReplies) {
  Terminal t = make_terminal();
  Screen& s = t.screen;
  s.images.placements.push_back(ImagePlacement{});
  s.images.image_files.push_back(ImageFile{});
  s.images.kitty_images.put(1, KittyImage{});
  s.queues.replies = "\x1b[?62c";
  for (int i = 0; i < 3; ++i) {
    s.content.history.push_back(blank_row(80));
    ++s.content.history_lines;
  }
  EXPECT_EQ(t.feed(""), "\x1b[?62c");
  EXPECT_TRUE(s.queues.replies.empty());
  EXPECT_TRUE(s.images.placements.empty());
  EXPECT_TRUE(s.images.image_files.empty());
  EXPECT_TRUE(s.images.kitty_images.empty());
  {
    auto guard = t.store->lock();
    EXPECT_EQ(guard->line_count(), 3u);
    EXPECT_EQ(guard->ring().size(), 3u);
  }
  EXPECT_EQ(t.feed(""), "");
}

}  // namespace
}  // namespace quenlar
