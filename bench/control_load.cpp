// What answering its control socket costs a real session, and how long
// `quenlar list` takes over many sessions.
//
// One session (`--foreground -p 0 -b 127.0.0.1`, /bin/sh, an 80x24 client
// that keeps up) runs passes that alternate: without control requests, then
// with 50 info requests a second sent to its control socket from a thread of
// this program (the commands' own code, so no process start competes with
// the session for the CPU). Each pass measures
//   - the echo: a keystroke typed at the prompt until the client's screen
//     shows it, 100 times; the pass's figure is the median;
//   - the states per second the client receives while `seq` writes to the
//     terminal, counted from 1 s to 3 s into 4 s of output.
// The figures printed are the best pass of each kind (the lowest echo
// median, the most states per second), with the change that the requests
// make:
//   echo median without control requests: <ms> ms
//   echo median with 50 control requests/s: <ms> ms (<+-percent>%)
//   states/s without control requests: <n>
//   states/s with 50 control requests/s: <n> (<+-percent>%)
//   control requests answered: <n>/s
// Then 50 detached sessions start (`quenlar new`) in a runtime folder of
// their own, `quenlar list` runs over them 5 times, and
//   list over 50 sessions: <ms> ms (median of 5 runs, slowest <ms> ms)
// is the wall time from its start to its exit; the sessions are ended after.
//
// `--passes N` sets the passes of each kind (3). Runs the binary next to this
// program (../src/quenlar), or the one QUENLAR_BINARY names.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/session_bench.hpp"
#include "src/common/number.hpp"
#include "src/control/control_client.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/startup_process.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace {

using namespace quenlar::e2e;
using namespace std::chrono_literals;
using quenlar::bench::Session;
using quenlar::bench::WindowSize;
using Clock = std::chrono::steady_clock;

constexpr WindowSize kSize{80, 24};
constexpr int kRequestsPerSecond = 50;
constexpr int kKeystrokes = 100;
// The line typed at the prompt is wiped (Ctrl-U) after this many characters,
// so it never wraps.
constexpr std::size_t kLineMax = 40;
constexpr int kOutputSeconds = 4;
constexpr auto kCountFrom = 1s;
constexpr auto kCountUntil = 3s;
constexpr int kListedSessions = 50;
constexpr int kListRuns = 5;
// Deadlines, so a broken server ends the run instead of hanging it.
constexpr auto kEchoLimit = 5s;
constexpr auto kOutputLimit = 60s;
constexpr auto kStartLimit = 20s;

using Outcome = std::expected<double, std::string>;

// Info requests to one session's socket at a steady rate, from a thread of
// their own, while it lives.
class ControlRequests {
 public:
  explicit ControlRequests(std::string path)
      : sockets_{{0, std::move(path)}}, thread_([this] { run(); }) {}
  ~ControlRequests() {
    stop_ = true;
    thread_.join();
  }
  ControlRequests(const ControlRequests&) = delete;
  ControlRequests& operator=(const ControlRequests&) = delete;

  std::uint64_t answered() const { return answered_; }

 private:
  void run() {
    auto next = Clock::now();
    while (!stop_) {
      const auto answers = quenlar::ask_sessions(sockets_, quenlar::ControlVerb::Info,
                                                 quenlar::kSessionAnswerTime);
      if (answers.front().outcome == quenlar::SessionAnswer::Outcome::Replied && answers.front().reply.ok) {
        ++answered_;
      }
      next += std::chrono::microseconds(1000000 / kRequestsPerSecond);
      std::this_thread::sleep_until(next);  // the rate of the requests, not a wait for a condition
    }
  }

  std::vector<quenlar::SessionSocket> sockets_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> answered_{0};
  std::thread thread_;
};

std::string cursor_row(const SessionClient& client) {
  return row_text(client.screen(), client.screen().cursor.cursor_row);
}

// The median milliseconds from a keystroke at the prompt to its echo on the
// client's screen.
Outcome echo_median(SessionClient& client) {
  std::vector<double> ms;
  std::string typed;
  for (int i = 0; i < kKeystrokes; ++i) {
    if (typed.size() == kLineMax) {
      client.send_input(keystroke("\x15"));
      if (!client.pump_until([&] { return cursor_row(client) == "$"; }, kEchoLimit)) {
        return std::unexpected("the typed line was not wiped");
      }
      typed.clear();
    }
    const char key = static_cast<char>('a' + i % 26);
    typed += key;
    const std::string shown = "$ " + typed;
    const auto begin = Clock::now();
    client.send_input(keystroke(std::string(1, key)));
    if (!client.pump_until([&] { return cursor_row(client) == shown; }, kEchoLimit)) {
      return std::unexpected("a keystroke was not echoed");
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  client.send_input(keystroke("\x15"));
  if (!client.pump_until([&] { return cursor_row(client) == "$"; }, kEchoLimit)) {
    return std::unexpected("the typed line was not wiped");
  }
  std::ranges::nth_element(ms, ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2));
  return ms[ms.size() / 2];
}

// The states per second the client receives while the shell writes.
Outcome output_states(Session& session) {
  SessionClient& client = session.client;
  const auto begin = Clock::now();
  // seq cut short may leave a line unfinished: a line end gives the marker
  // a row of its own.
  client.send_input(keystroke("timeout " + std::to_string(kOutputSeconds) +
                              " seq 1 1000000000; printf '\\r\\n'; echo load-$((6*7))\r"));
  session.keep_up_until(begin + kCountFrom);
  const std::uint64_t states_before = client.server_num();
  session.keep_up_until(begin + kCountUntil);
  const double states = static_cast<double>(client.server_num() - states_before) /
                        std::chrono::duration<double>(kCountUntil - kCountFrom).count();
  if (!client.pump_until([&] { return rows_reading(client.screen(), "load-42") == 1 && cursor_row(client) == "$"; },
                         kOutputLimit)) {
    return std::unexpected("the output did not end on the client");
  }
  return states;
}

double change_percent(double with, double without) { return (with - without) / without * 100.0; }

// The detached sessions of the listing, ended by their pids whatever happens.
struct ListedSessions {
  std::vector<pid_t> pids;
  ~ListedSessions() {
    for (const pid_t pid : pids) ::kill(pid, SIGTERM);
    for (const pid_t pid : pids) {
      if (!wait_exit(pid, 5s)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }
};

// The time of `quenlar list` over kListedSessions detached sessions.
std::expected<std::vector<double>, std::string> list_times() {
  // The sessions outlive the `new` that starts each; as a subreaper this
  // program becomes their parent and can end and collect them.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return std::unexpected("cannot become a subreaper");
  const TempDir folder("control_load");
  if (!folder.made()) return std::unexpected("cannot make the runtime folder");
  const SpawnOptions options{{{"QUENLAR_RUNTIME_DIR", folder.path().string()},
                              {"QUENLAR_DEBUG", std::nullopt},
                              {"QUENLAR_DETACHED_CHILD", std::nullopt},
                              {"QUENLAR_FORCE_SPAWN_DETACH", std::nullopt}},
                             -1};
  ListedSessions sessions;
  const std::string notice = "[quenlar detached, pid = ";
  for (int i = 0; i < kListedSessions; ++i) {
    const Finished started =
        run_quenlar({"new", "-p", "0", "-b", "127.0.0.1", "--", "/bin/sh"}, options, kStartLimit);
    const auto at = started.err.find(notice);
    if (started.status != 0 || at == std::string::npos) return std::unexpected("a session did not start");
    const auto pid = quenlar::parse_decimal<std::uint32_t>(
        std::string_view(started.err).substr(at + notice.size(), started.err.find(']', at) - at - notice.size()));
    if (!pid) return std::unexpected("a session's pid is unreadable");
    sessions.pids.push_back(static_cast<pid_t>(*pid));
  }
  std::vector<double> ms;
  for (int i = 0; i < kListRuns; ++i) {
    const auto begin = Clock::now();
    const Finished listed = run_quenlar({"list"}, options, kStartLimit);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    if (listed.status != 0 || std::ranges::count(listed.out, '\n') != kListedSessions + 1) {
      return std::unexpected("list did not show every session: " + listed.err);
    }
  }
  return ms;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "control_load: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned passes = 3;
  for (int i = 1; i < argc; ++i) {
    const bool named = std::string_view(argv[i]) == "--passes" && i + 1 < argc;
    const auto number = quenlar::parse_decimal<unsigned>(named ? argv[++i] : "");
    if (!number || *number < 1) {
      std::fprintf(stderr, "usage: control_load [--passes N]\n");
      return 2;
    }
    passes = *number;
  }
  quenlar::bench::use_sibling_binary();

  {
    const TempDir folder("control_load");
    if (!folder.made()) return fail("cannot make the runtime folder");
    Session session(kSize, {{"QUENLAR_RUNTIME_DIR", folder.path().string()}});
    if (auto error = session.start(kSize); !error.empty()) return fail(error);
    SessionClient& client = session.client;
    client.send_input(keystroke("PS1='$ '\r"));
    if (!client.pump_until([&] { return cursor_row(client) == "$"; }, kEchoLimit)) {
      return fail("no prompt");
    }
    const std::string socket = folder / std::to_string(session.server.process.pid);

    struct Best {
      double echo = 1e9;
      double states = 0;
    };
    Best without;
    Best with;
    std::uint64_t answered = 0;
    Clock::duration loaded{};
    for (unsigned pass = 0; pass < 2 * passes; ++pass) {
      const bool load = pass % 2 == 1;
      std::optional<ControlRequests> requests;
      const auto begin = Clock::now();
      if (load) requests.emplace(socket);
      const Outcome echo = echo_median(client);
      if (!echo) return fail(echo.error());
      const Outcome states = output_states(session);
      if (!states) return fail(states.error());
      if (load) {
        answered += requests->answered();
        requests.reset();
        loaded += Clock::now() - begin;
      }
      Best& best = load ? with : without;
      best.echo = std::min(best.echo, *echo);
      best.states = std::max(best.states, *states);
    }
    std::printf("echo median without control requests: %.2f ms\n", without.echo);
    std::printf("echo median with %d control requests/s: %.2f ms (%+.1f%%)\n", kRequestsPerSecond, with.echo,
                change_percent(with.echo, without.echo));
    std::printf("states/s without control requests: %.0f\n", without.states);
    std::printf("states/s with %d control requests/s: %.0f (%+.1f%%)\n", kRequestsPerSecond, with.states,
                change_percent(with.states, without.states));
    std::printf("control requests answered: %.1f/s\n",
                static_cast<double>(answered) / std::chrono::duration<double>(loaded).count());
    std::fflush(stdout);
    if (auto error = session.end_cleanly(); !error.empty()) return fail(error);
  }

  const auto listed = list_times();
  if (!listed) return fail(listed.error());
  std::vector<double> ms = *listed;
  std::ranges::sort(ms);
  std::printf("list over %d sessions: %.0f ms (median of %d runs, slowest %.0f ms)\n", kListedSessions,
              ms[ms.size() / 2], kListRuns, ms.back());
  return 0;
}
