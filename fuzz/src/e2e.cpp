#include "fuzz/src/e2e.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/src/check.hpp"
#include "fuzz/src/e2e_session.hpp"
#include "fuzz/src/server_message_reader.hpp"
#include "src/state/state.hpp"
#include "src/state/terminal.hpp"
#include "src/tests/screen_check.hpp"

namespace quenlar::fuzz {

namespace {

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
  // The newest rows of its scrollback that must equal the host's history.
  std::uint64_t synced_history = 0;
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

// Each message is read as a client reads it and applied; the client must
// then show the host's screen, and its scrollback the rows it shares with
// the host's history.
class DifferentialClients final : public E2eClients {
 public:
  void restart(E2eClient client, std::int32_t cols, std::int32_t rows) override {
    of(client).screen = client_screen(cols, rows);
  }

  void send(E2eClient client, const State& old, const State& now, const Terminal& t) override {
    Client& c = of(client);
    const std::string message = now.diff_from(old);
    const auto view = read_server_message(message);
    check(view.has_value(), "the server message does not decode");
    check(view->capabilities == is_fresh_start(old, now), "capabilities come with a fresh start and only then");
    c.screen.feed(view->screen);
    c.screen.queues = Queues{};
    c.synced_history = synced_after(c, old, now, t);

    std::string diffs = sessiontest::compare_client(c.screen, t.screen);
    const std::uint64_t rows = std::min<std::uint64_t>(
        {c.synced_history, c.screen.content.history.size(), t.screen.content.history.size()});
    if (diffs.empty() && rows > 0) diffs = sessiontest::compare_history(c.screen, t.screen, rows);
    if (!diffs.empty()) fail(c, now.generation(), diffs);
    collections_ = t.screen.styles().collections();
  }

  // Collections of the host's style table so far.
  std::uint64_t collections() const { return collections_; }

 private:
  Client& of(E2eClient client) { return client == E2eClient::Steady ? steady_ : lagging_; }

  Client steady_{"steady", Screen(1, 1)};
  Client lagging_{"lagging", Screen(1, 1)};
  std::uint64_t collections_ = 0;
};

}  // namespace

std::uint64_t run_e2e_differential(std::string_view bytes, std::optional<StyleTableLimits> style_limits) {
  DifferentialClients clients;
  E2ePlan plan = read_e2e_plan(bytes);
  plan.style_limits = style_limits;
  run_e2e_session(plan, clients);
  return clients.collections();
}

void fuzz_one_e2e(std::string_view bytes) {
  (void)run_e2e_differential(bytes, kFuzzBuildCollectsStyles ? std::optional(kCollectingStyleLimits) : std::nullopt);
}

}  // namespace quenlar::fuzz
