#include "fuzz/src/e2e.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/src/check.hpp"
#include "fuzz/src/server_message_reader.hpp"
#include "src/server/replay_schedule.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/terminal.hpp"
#include "src/tests/screen_check.hpp"

namespace quenlar::fuzz {

namespace {

// Screens stay small so that every edge is near, and large enough for the
// sizes at which faults have shown.
constexpr std::uint32_t kMaxCols = 80;
constexpr std::uint32_t kMaxRows = 24;
// Most states per input: each costs a snapshot, a diff and the comparisons,
// and longer sessions slow the search more than they find. The output left
// then is fed as one last chunk.
constexpr int kMaxStates = 64;
// Rows replayed with the small scrollback choice, so that the store's limit
// is reached often.
constexpr std::uint64_t kSmallReplay = 4;
constexpr std::uint32_t kLagPeriods[] = {2, 3, 4, 7};
// A step of the session loop's clock between two chunks.
constexpr Micros kStepTime = millis(10);

struct Plan {
  std::uint16_t cols = 80;
  std::uint16_t rows = 24;
  ScrollbackSettings scrollback;
  std::uint32_t lag_period = 2;
  std::uint32_t comeback_chance = 0;  // in 64ths per chunk
  std::uint32_t resize_chance = 0;    // in 64ths per chunk
  std::uint32_t longest_chunk = 0;    // 0: one chunk
  std::uint32_t seed = 0;
  std::string_view output;
};

std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(i < bytes.size() ? bytes[i] : 0);
}

Plan read_plan(std::string_view bytes) {
  Plan p;
  p.cols = static_cast<std::uint16_t>(1 + byte_at(bytes, 0) % kMaxCols);
  p.rows = static_cast<std::uint16_t>(1 + byte_at(bytes, 1) % kMaxRows);
  const std::uint8_t options = byte_at(bytes, 2);
  switch (options & 3) {
    case 0: break;
    case 1: p.scrollback.replay = kSmallReplay; break;
    case 2: p.scrollback.live = false; break;
    default: p.scrollback.replay = 0; break;
  }
  p.lag_period = kLagPeriods[(options >> 2) & 3];
  p.comeback_chance = options >> 4;
  p.longest_chunk = byte_at(bytes, 3);
  p.resize_chance = byte_at(bytes, 4) & 0x0F;
  p.seed = static_cast<std::uint32_t>(byte_at(bytes, 4) >> 4) << 8 | byte_at(bytes, 5);
  p.output = bytes.size() > kE2eHeaderBytes ? bytes.substr(kE2eHeaderBytes) : std::string_view{};
  return p;
}

// The cuts, resizes and returns, drawn from the header's seed.
class Draws {
 public:
  explicit Draws(std::uint32_t seed) : state_(0x9E3779B9u ^ seed) {}
  std::uint32_t below(std::uint32_t n) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % n;
  }
  bool chance(std::uint32_t in64) { return below(64) < in64; }

 private:
  std::uint32_t state_;
};

// A terminal on the client's side: it keeps link ids and erases with the
// current background, as terminals do.
Screen client_screen(std::int32_t cols, std::int32_t rows) {
  Screen s(cols, rows);
  s.features.link_ids = true;
  s.features.background_erase = true;
  return s;
}

// A client brought to each state only by the server messages.
struct Client {
  const char* name;
  Screen screen;
  State shown = State::initial();  // the newest state applied
  // The newest rows of its scrollback that must equal the host's history.
  std::uint64_t synced_history = 0;
};

// The terminal's side of a scrollback replay, as the session host offers it.
class ReplayView {
 public:
  explicit ReplayView(Terminal& t) : t_(t) {}
  bool replay_enabled() const { return t_.rows != 0 && t_.replay != 0; }
  bool has_history() const { return !t_.screen.content.history.empty(); }
  void set_replay_pending() { t_.replay_mode = ReplayMode::Pending; }
  void request_replay() {
    t_.replay_mode = ReplayMode::Requested;
    ++t_.replay_generation;
  }
  void cancel_replay() {
    t_.replay_mode = ReplayMode::None;
    t_.replay_cache.reset();
  }

 private:
  Terminal& t_;
};

// A message from `old` to `now` starts the client afresh: it names the
// program and redraws everything.
bool is_fresh_start(const State& old, const State& now) {
  return old.generation() == 0 || now.replay_generation != old.replay_generation;
}

// How many of the newest history rows the client shares with the host
// after a message from `old` to `now`: a replay sends them anew (after
// clearing the client's own scrollback), live scrolls through the store add
// the rows that scrolled, and anything else leaves no row known.
std::uint64_t synced_after(const Client& c, const State& old, const State& now, const Terminal& t) {
  if (is_fresh_start(old, now)) {
    const bool cleared = old.generation() == 0 || now.live;
    return cleared && now.replay_bytes ? std::min<std::uint64_t>(t.screen.content.history.size(), t.replay) : 0;
  }
  const bool same_size = now.screen->cols() == old.screen->cols() && now.screen->rows() == old.screen->rows();
  if (!same_size || !now.store || !now.resume_from_store) return 0;
  const std::uint64_t scrolled = now.screen->content.history_lines - old.screen->content.history_lines;
  const std::uint64_t limit = std::min(t.rows, t.replay);
  return scrolled > limit ? limit : c.synced_history + scrolled;
}

void fail(const Client& c, std::uint64_t generation, const std::string& diffs) {
  const std::string what = std::string("the ") + c.name + " client differs from the host at state " +
                           std::to_string(generation) + ":\n" + diffs;
  check(false, what);
}

void apply(Client& c, const State& now, const Terminal& t) {
  const std::string message = now.diff_from(c.shown);
  const auto view = read_server_message(message);
  check(view.has_value(), "the server message does not decode");
  check(view->capabilities == is_fresh_start(c.shown, now), "capabilities come with a fresh start and only then");
  c.screen.feed(view->screen);
  c.screen.queues = Queues{};
  c.synced_history = synced_after(c, c.shown, now, t);
  c.shown = now;

  std::string diffs = sessiontest::compare_client(c.screen, t.screen);
  const std::uint64_t rows = std::min<std::uint64_t>(
      {c.synced_history, c.screen.content.history.size(), t.screen.content.history.size()});
  if (diffs.empty() && rows > 0) diffs = sessiontest::compare_history(c.screen, t.screen, rows);
  if (!diffs.empty()) fail(c, now.generation(), diffs);
}

}  // namespace

void fuzz_one_e2e(std::string_view bytes) {
  const Plan plan = read_plan(bytes);
  Draws draws(plan.seed);
  Terminal t = Terminal::create(plan.cols, plan.rows, QueryColors{});
  t.set_scrollback(plan.scrollback);
  ReplayView replay_view(t);
  ReplaySchedule schedule;
  Client steady{"steady", client_screen(plan.cols, plan.rows)};
  Client lagging{"lagging", client_screen(plan.cols, plan.rows)};
  bool size_awaited = false;  // a returning client's size comes with the next chunk

  std::string_view rest = plan.output;
  for (int state = 1; state <= kMaxStates && (state == 1 || !rest.empty()); ++state) {
    const Instant now = static_cast<Instant>(state) * kStepTime;
    std::size_t length = rest.size();
    if (plan.longest_chunk != 0 && state < kMaxStates) {
      length = std::min<std::size_t>(rest.size(), 1 + draws.below(plan.longest_chunk));
    }
    (void)t.feed(rest.substr(0, length));
    rest.remove_prefix(length);

    if (size_awaited) {
      size_awaited = false;
      (void)schedule_replay(schedule, replay_view, false, true, false, t.generation, now);
    }
    bool resized = false;
    if (draws.chance(plan.resize_chance)) {
      const auto cols = static_cast<std::uint16_t>(1 + draws.below(kMaxCols));
      const auto rows = static_cast<std::uint16_t>(1 + draws.below(kMaxRows));
      // The session resizes only to a new size; the clients' windows change
      // with it, and their terminals start blank.
      if (cols != t.screen.cols() || rows != t.screen.rows()) {
        t.resize(cols, rows);
        steady.screen = client_screen(cols, rows);
        lagging.screen = client_screen(cols, rows);
        resized = true;
      }
    }
    if (draws.chance(plan.comeback_chance)) {
      // The client starts over in a new terminal: the next message is a
      // fresh start, and a replay follows once its size is known.
      steady.screen = client_screen(t.screen.cols(), t.screen.rows());
      ++t.replay_generation;
      (void)schedule_replay(schedule, replay_view, false, false, true, t.generation, now);
      size_awaited = true;
    }

    const State current = snapshot(t);
    apply(steady, current, t);
    end_acknowledged_replay(schedule, replay_view, steady.shown.generation());
    // The lagging client keeps up with a resize, whose frame goes out at once.
    if (resized || state % static_cast<int>(plan.lag_period) == 0) apply(lagging, current, t);
  }
  if (lagging.shown.generation() != t.generation) {
    const State current = snapshot(t);
    apply(lagging, current, t);
  }
}

}  // namespace quenlar::fuzz
