// The update streams replayed on an independent terminal emulator: what it
// shows after each stream must be the Screen the stream was made for.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/testing/bytes.hpp"
#include "tests/xterm/oracle.hpp"
#include "tests/xterm/random_screens.hpp"
#include "src/state/server_message.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/terminal.hpp"
#include "src/tests/random_session.hpp"
#include "tests/xterm/screen_check.hpp"
#include "vt/src/screen/diff/full_redraw.hpp"
#include "vt/src/screen/diff/patch.hpp"

namespace quenlar::xterm {
namespace {

// What a fresh start sends before the full redraw.
constexpr std::string_view kFreshStart = "\x1b[?25h\x1b[m\x1b[H\x1b[2J";

// Cuts a stream at random places, as datagrams or writes may.
void push_chunked(std::vector<std::string>& chunks, const std::string& bytes, ScreenGen& gen) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t n = gen.chance(70) ? bytes.size() - i : 1 + gen.below(static_cast<std::uint32_t>(bytes.size() - i));
    chunks.push_back(bytes.substr(i, n));
    i += n;
  }
}

class XtermOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = prepare_oracle();
    // Node and npm are part of the test set-up: without them the check fails.
    if (!why.empty()) GTEST_FAIL() << "independent emulator unavailable: " << why;
  }
};

struct Session {
  std::vector<Screen> screens;
  std::vector<std::string> streams;  // streams[k] brings screens[k - 1] (or nothing) to screens[k]
};

TEST_F(XtermOracle, RandomScreensThroughPatchesAndRedraws) {
  constexpr int kSeeds = 60;
  constexpr int kSteps = 6;
  std::vector<OracleCase> cases;
  std::vector<const Screen*> wants;
  std::vector<std::string> names;
  std::vector<Session> sessions(kSeeds);
  for (int seed = 0; seed < kSeeds; ++seed) {
    ScreenGen gen(static_cast<std::uint32_t>(seed) * 7919u + 1);
    const std::int32_t cols = seed % 10 == 0 ? 80 : 4 + static_cast<std::int32_t>(gen.below(30));
    const std::int32_t rows = seed % 10 == 0 ? 24 : 2 + static_cast<std::int32_t>(gen.below(9));
    difftest::MemoryStore store(cols);
    const bool with_store = seed % 2 == 0;
    Session& s = sessions[static_cast<std::size_t>(seed)];
    s.screens.push_back(gen.initial(cols, rows));
    s.streams.push_back(std::string(kFreshStart) + diff::render_full_state(s.screens.back()));
    for (int k = 1; k <= kSteps; ++k) {
      s.screens.push_back(gen.mutate(s.screens.back(), store));
      const Screen& old = s.screens[s.screens.size() - 2];
      s.streams.push_back(diff::render_screen_part(old, s.screens.back(), true, with_store ? &store : nullptr));
    }
    for (int k = 0; k <= kSteps; ++k) {
      OracleCase c{cols, rows, {}};
      for (int j = 0; j <= k; ++j) push_chunked(c.chunks, s.streams[static_cast<std::size_t>(j)], gen);
      cases.push_back(std::move(c));
      wants.push_back(&s.screens[static_cast<std::size_t>(k)]);
      names.push_back("seed " + std::to_string(seed) + " step " + std::to_string(k));
    }
    // A client that lags: from step 1 straight to step 3. The store still
    // holds every row, so lagging works the same as consecutive updates.
    OracleCase lag{cols, rows, {s.streams[0], s.streams[1]}};
    lag.chunks.push_back(diff::render_screen_part(s.screens[1], s.screens[3], true, with_store ? &store : nullptr));
    cases.push_back(std::move(lag));
    wants.push_back(&s.screens[3]);
    names.push_back("seed " + std::to_string(seed) + " from step 1 to 3");
  }
  Json results;
  const std::string err = run_oracle(cases, results);
  ASSERT_TRUE(err.empty()) << err;
  // Bytes of a failing case's stream shown with the failure.
  constexpr std::size_t kShownStream = 6000;
  // Failing cases reported before the test stops looking.
  constexpr int kMaxFailures = 5;
  int failures = 0;
  for (std::size_t i = 0; i < cases.size() && failures < kMaxFailures; ++i) {
    const std::string diff = compare_with_oracle(*wants[i], results[i]);
    if (!diff.empty()) {
      ++failures;
      std::string streams;
      for (const std::string& chunk : cases[i].chunks) streams += quenlar::testing::escape_bytes(chunk);
      ADD_FAILURE() << names[i] << ":\n" << diff << "stream: " << streams.substr(0, kShownStream);
    }
  }
}

// The screen update data of an encoded server message, brackets included.
std::string stream_of(const std::string& message) {
  const std::size_t at = message.find(std::string(kSyncBegin));
  if (at == std::string::npos) return {};
  const std::size_t end = message.rfind(std::string(kSyncEnd));
  return message.substr(at, end + kSyncEnd.size() - at);
}

// The same random shell sessions as the round-trip test, fed to the host
// terminal; the screen updates of the server messages between its snapshots
// are replayed on the other emulator, for a client that takes every frame and
// for one that takes every other.
TEST_F(XtermOracle, RandomSessionsThroughServerMessages) {
  constexpr int kSeeds = 60;
  constexpr int kFrames = 6;
  std::vector<OracleCase> cases;
  std::vector<std::unique_ptr<Screen>> wants;
  std::vector<std::string> names;
  for (int seed = 0; seed < kSeeds; ++seed) {
    const std::uint32_t s = static_cast<std::uint32_t>(seed) * 40503u + 11;
    sessiontest::SessionGen sizes(s, 0, 0);
    const int cols = seed % 10 == 0 ? 80 : 3 + static_cast<int>(sizes.below(40));
    const int rows = seed % 10 == 0 ? 24 : 2 + static_cast<int>(sizes.below(12));
    sessiontest::SessionGen gen(s, cols, rows);
    Terminal t = Terminal::create(static_cast<std::uint16_t>(cols), static_cast<std::uint16_t>(rows), QueryColors{});
    if (seed % 2 == 1) t.set_scrollback(ScrollbackSettings{1000, 300, false});  // scrolls without a store
    State acked = State::initial();
    State lag_acked = State::initial();
    std::vector<std::string> streams;
    std::vector<std::string> lag_streams;
    for (int k = 1; k <= kFrames; ++k) {
      for (const std::string& chunk : gen.chunks(gen.burst(1 + static_cast<int>(gen.below(12))))) t.feed(chunk);
      const State now = snapshot(t);
      streams.push_back(stream_of(now.diff_from(acked)));
      acked = now;
      const bool lag_takes = k % 2 == 1;
      if (lag_takes) {
        lag_streams.push_back(stream_of(now.diff_from(lag_acked)));
        lag_acked = now;
      }
      cases.push_back(OracleCase{cols, rows, streams});
      names.push_back("session " + std::to_string(seed) + " frame " + std::to_string(k));
      wants.push_back(std::make_unique<Screen>(t.screen));
      if (lag_takes && k > 1) {
        cases.push_back(OracleCase{cols, rows, lag_streams});
        names.push_back("session " + std::to_string(seed) + " lagging to frame " + std::to_string(k));
        wants.push_back(std::make_unique<Screen>(t.screen));
      }
    }
  }
  Json results;
  const std::string err = run_oracle(cases, results);
  ASSERT_TRUE(err.empty()) << err;
  constexpr int kMaxFailures = 5;
  constexpr std::size_t kShownStream = 6000;
  int failures = 0;
  for (std::size_t i = 0; i < cases.size() && failures < kMaxFailures; ++i) {
    const std::string diff = compare_with_oracle(*wants[i], results[i]);
    if (!diff.empty()) {
      ++failures;
      ADD_FAILURE() << names[i] << ":\n"
                    << diff << "last stream: "
                    << quenlar::testing::escape_bytes(cases[i].chunks.back()).substr(0, kShownStream);
    }
  }
}

}  // namespace
}  // namespace quenlar::xterm
