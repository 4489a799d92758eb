#include "fuzz/src/e2e_session.hpp"

#include <algorithm>
#include <cstdint>

#include "src/server/replay_schedule.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/terminal.hpp"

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

std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(i < bytes.size() ? bytes[i] : 0);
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

}  // namespace

E2ePlan read_e2e_plan(std::string_view bytes) {
  E2ePlan p;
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

void run_e2e_session(const E2ePlan& plan, E2eClients& clients) {
  Draws draws(plan.seed);
  Terminal t = Terminal::create(plan.cols, plan.rows, QueryColors{});
  if (plan.style_limits) t.use_style_table(std::make_shared<StyleTable>(*plan.style_limits));
  t.set_scrollback(plan.scrollback);
  ReplayView replay_view(t);
  ReplaySchedule schedule;
  // The state each client was sent last.
  State steady = State::initial();
  State lagging = State::initial();
  const auto send = [&](E2eClient client, State& sent, const State& now) {
    clients.send(client, sent, now, t);
    sent = now;
  };
  clients.restart(E2eClient::Steady, plan.cols, plan.rows);
  clients.restart(E2eClient::Lagging, plan.cols, plan.rows);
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
        clients.restart(E2eClient::Steady, cols, rows);
        clients.restart(E2eClient::Lagging, cols, rows);
        resized = true;
      }
    }
    if (draws.chance(plan.comeback_chance)) {
      // The client starts over in a new terminal: the next message is a
      // fresh start, and a replay follows once its size is known.
      clients.restart(E2eClient::Steady, t.screen.cols(), t.screen.rows());
      ++t.replay_generation;
      (void)schedule_replay(schedule, replay_view, false, false, true, t.generation, now);
      size_awaited = true;
    }

    const State current = snapshot(t);
    send(E2eClient::Steady, steady, current);
    end_acknowledged_replay(schedule, replay_view, steady.generation());
    // The lagging client keeps up with a resize, whose frame goes out at once.
    if (resized || state % static_cast<int>(plan.lag_period) == 0) send(E2eClient::Lagging, lagging, current);
  }
  if (lagging.generation() != t.generation) {
    const State current = snapshot(t);
    send(E2eClient::Lagging, lagging, current);
  }
}

}  // namespace quenlar::fuzz
