#include "src/tests/state_chain.hpp"

#include <algorithm>

#include "base/testing/bytes.hpp"
#include "src/state/server_message.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/terminal.hpp"
#include "src/tests/screen_check.hpp"

namespace quenlar::sessiontest {

namespace {

// A client terminal and the state it was last brought to.
struct Follower {
  const char* name;
  Screen screen;
  State acked = State::initial();

  // Applies the message from the acknowledged state to now; returns what
  // differs from the host then.
  std::string follow(const State& now, const Terminal& host) {
    if (screen.cols() != now.screen->cols() || screen.rows() != now.screen->rows())
      screen = client_screen(now.screen->cols(), now.screen->rows());
    const std::string stream = stream_of(now.diff_from(acked));
    screen.feed(stream);
    screen.queues = Queues{};
    acked = now;
    std::string d = compare_client(screen, host.screen);
    if (d.empty()) {
      // Scrolled rows reach the client's own scrollback.
      d = compare_history(screen, host.screen,
                          std::min(screen.content.history.size(), host.screen.content.history.size()));
    }
    if (d.empty()) d = screen.verify_invariants();
    if (d.empty()) return {};
    return std::string(name) + " client:\n" + d + "stream: " + testing::escape_bytes(stream) + "\n";
  }
};

}  // namespace

// The screen update data of an encoded server message (empty when none).
std::string stream_of(const std::string& message) {
  const std::size_t at = message.find(std::string(kSyncBegin));
  if (at == std::string::npos) return {};
  const std::size_t end = message.rfind(std::string(kSyncEnd));
  return message.substr(at, end + kSyncEnd.size() - at);
}

Screen client_screen(int cols, int rows) {
  Screen s(cols, rows);
  s.features.link_ids = true;
  s.features.background_erase = true;
  return s;
}

std::string replay_chain(WindowSize size, const std::vector<ChainStep>& steps) {
  Terminal host = Terminal::create(size.cols, size.rows, QueryColors{});
  Terminal whole = Terminal::create(size.cols, size.rows, QueryColors{});
  Follower steady{"steady", client_screen(size.cols, size.rows)};
  Follower lagging{"lagging", client_screen(size.cols, size.rows)};
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const ChainStep& step = steps[k];
    std::string all;
    for (const std::string& chunk : step.chunks) {
      host.feed(chunk);
      all += chunk;
    }
    whole.feed(all);
    if (step.resize) {
      host.resize(step.resize->cols, step.resize->rows);
      whole.resize(step.resize->cols, step.resize->rows);
    }
    const std::string at = "step " + std::to_string(k) + ": ";
    if (std::string broken = host.screen.verify_invariants(); !broken.empty()) return at + broken;
    if (std::string d = compare_client(whole.screen, host.screen); !d.empty())
      return at + "the output fed whole gives another screen:\n" + d;
    const State now = snapshot(host);
    if (std::string d = steady.follow(now, host); !d.empty()) return at + d;
    if (k % 2 == 1 || k + 1 == steps.size()) {
      if (std::string d = lagging.follow(now, host); !d.empty()) return at + d;
    }
  }
  // A client that attaches at the end is sent the history before the screen.
  host.replay_mode = ReplayMode::Requested;
  Follower attaching{"attaching", client_screen(host.screen.cols(), host.screen.rows())};
  if (std::string d = attaching.follow(snapshot(host), host); !d.empty()) return "at the end: " + d;
  return {};
}

}  // namespace quenlar::sessiontest
