// The session loop driven by a script of events over a hand-moved clock:
// the endings, the time-outs, the signals, that a pass whose datagram is
// dropped runs no follow-up steps, and frames held while the states the
// client has not acknowledged hold more than the budget.

#include <gtest/gtest.h>

#include <algorithm>

#include <deque>
#include <string>
#include <vector>

#include "src/server/session_loop.hpp"
#include "src/tests/client_input_wire.hpp"
#include "src/tests/server_fakes.hpp"
#include "src/tests/server_session_key.hpp"

namespace quenlar {
namespace {

using testing::client_instruction;
using testing::FakeSocket;
using testing::FakeState;
using testing::FakeTransport;
using testing::ipv4_peer;
using testing::ManualClock;

const PeerAddress kClient = ipv4_peer("127.0.0.1", 4000);

// A terminal whose screen is a generation number that every feed raises.
struct RecordingHost {
  RecordingHost(FakeTransport& t, Clock& c) : transport(t), clock(c) {}
  FakeTransport& transport;
  Clock& clock;
  bool start_fails = false;
  bool running = false;
  std::uint64_t generation = 0;
  std::uint64_t echo = 0;
  bool is_dirty = false;
  std::optional<Instant> frame_at;
  std::deque<ShellRead> output;
  std::vector<std::string> log;
  std::vector<std::string>* trace = nullptr;  // frames with their times, among the events
  std::uint64_t frame_bytes = 0;  // what each frame's state adds
  WindowSize size{80, 24};

  void frame() { transport.set_current_state(FakeState(generation, echo, 0, frame_bytes)); }
  void note(const char* what) {
    if (trace) trace->push_back(what + ("@" + std::to_string(clock.now() / 1000)));
  }
  // InputHost
  bool shell_running() const { return running; }
  void resize_terminal(WindowSize) {}
  bool start_shell() {
    log.push_back(start_fails ? "start failed" : "start");
    if (start_fails) {
      ++generation;  // the failure message on the screen
      frame();
      return false;
    }
    running = true;
    return true;
  }
  WindowSize screen_size() const { return size; }
  void resize(WindowSize to) { size = to; }
  void write_input(std::string_view bytes) { log.push_back("keys " + std::string(bytes)); }
  std::uint32_t default_bg() const { return 0; }
  void set_theme(const ThemeColors&) {}
  bool color_scheme_updates() const { return false; }
  void write_color_scheme_report(std::uint32_t) {}
  std::uint64_t echo_num() const { return echo; }
  void set_echo_num(std::uint64_t n) { echo = n; }
  void make_frame() {
    frame();
    is_dirty = false;
    frame_at = clock.now();
    log.push_back("frame");
    note("frame");
  }
  // ReplayTarget
  bool replay_enabled() const { return false; }
  bool has_history() const { return false; }
  void set_replay_pending() {}
  void request_replay() {}
  void cancel_replay() {}
  // FrameHost
  bool dirty() const { return is_dirty; }
  std::optional<Instant> last_frame() const { return frame_at; }
  bool sync_output() const { return false; }
  std::uint64_t published_echo() const { return transport.current_state().echo_num(); }
  std::uint64_t terminal_echo() const { return echo; }
  void clear_sync_output() {}
  bool sets_sync_output(std::string_view) { return false; }
  void publish_echo() {
    const FakeState& current = transport.current_state();
    transport.set_current_state(FakeState(current.generation(), echo, 0, current.added_bytes()));
    note("echo");
  }
  void pack_history() {}
  void feed(std::string_view bytes, std::string&) {
    ++generation;
    is_dirty = true;
    log.push_back("feed " + std::string(bytes));
  }
  // ShellOutputSource
  std::optional<std::string> next_chunk() {
    if (output.empty() || output.front().kind != ShellRead::Kind::Chunk) return std::nullopt;
    std::string bytes = std::move(output.front().bytes);
    output.pop_front();
    return bytes;
  }
  void write_reply(std::string_view) {}
  // LoopHost
  NativeHandle shell_wait_handle() const { return kNoHandle; }
  ShellRead take_shell_output() {
    if (output.empty()) return {};
    ShellRead read = std::move(output.front());
    output.pop_front();
    return read;
  }
  void kill_shell() {
    if (running) log.push_back("kill");
  }
  void refresh_current_state() {
    if (!is_dirty) return;
    frame();
    is_dirty = false;
    log.push_back("refresh");
  }
  void raise_replay_generation() { log.push_back("replay generation"); }
  void return_freed_memory() { note("return memory"); }
};
static_assert(LoopHost<RecordingHost>);

// Events at given times; between them the timer fires after each wait.
class ScriptedEvents final : public LoopEvents {
 public:
  struct Step {
    Instant at = 0;
    LoopEvent event = LoopEvent::Timer;
    std::string datagram;  // for a datagram
    SignalNotices notices;  // for signals
    ShellRead shell;        // for shell output: queued when its time comes
  };
  ScriptedEvents(ManualClock& clock, FakeSocket& socket) : clock_(clock), socket_(socket) {}

  std::deque<Step> steps;
  std::vector<std::uint64_t> waits;
  std::vector<std::string>* trace = nullptr;  // the events returned, with their times
  std::deque<ShellRead>* shell_queue = nullptr;

  LoopEvent wait(std::uint64_t wait_ms, NativeHandle) override {
    waits.push_back(wait_ms);
    const Instant until = clock_.now() + millis(wait_ms);
    if (steps.empty() || steps.front().at > until) {
      clock_.set(until);
      if (trace) trace->push_back("timer@" + std::to_string(clock_.now() / 1000));
      return LoopEvent::Timer;
    }
    Step step = std::move(steps.front());
    steps.pop_front();
    if (step.at > clock_.now()) clock_.set(step.at);
    if (step.event == LoopEvent::Datagram) socket_.deliver(step.datagram, kClient, step.at);
    if (step.event == LoopEvent::ShellOutput) shell_queue->push_back(std::move(step.shell));
    notices_ = step.notices;
    if (trace && step.event == LoopEvent::Datagram) {
      trace->push_back("datagram@" + std::to_string(clock_.now() / 1000));
    }
    return step.event;
  }
  SignalNotices take_signals() override { return notices_; }

 private:
  ManualClock& clock_;
  FakeSocket& socket_;
  SignalNotices notices_;
};

std::string client_state(std::uint64_t old_num, std::uint64_t new_num, std::uint64_t seq,
                         std::uint64_t ack = 0) {
  return testing::client_datagram(client_instruction(old_num, new_num, ack), seq);
}

struct LoopFixture {
  ManualClock clock;
  FakeSocket socket{clock};
  DebugLog log{false, kNoHandle};
  ClientLink link{session_from_key(testing::test_key_text()).value(), std::nullopt, 0};
  FakeTransport transport{Session(testing::test_key())};
  RecordingHost host{transport, clock};
  ScriptedEvents events{clock, socket};
  LoopSettings settings;

  LoopFixture() {
    events.shell_queue = &host.output;
    transport.ensure_codecs();
    transport.set_server_pacing(true);
    transport.set_min_delay(0);
  }
  ExitReason run() {
    SessionLoop<FakeState, RecordingHost> loop(SessionIo{socket, clock, 0, log}, link, transport,
                                               host, events, settings, kSyncHoldLimit,
                                               kReplayWait);
    return loop.run();
  }
  void datagram(Instant at, std::string bytes) {
    events.steps.push_back({at, LoopEvent::Datagram, std::move(bytes), {}, {}});
  }
  void signal(Instant at, SignalNotices notices) {
    events.steps.push_back({at, LoopEvent::Signal, "", notices, {}});
  }
  void shell(Instant at, ShellRead read) {
    events.steps.push_back({at, LoopEvent::ShellOutput, "", {}, std::move(read)});
  }
  bool sent_shutdown() const {
    for (const auto& sent : socket.sent()) {
      const auto opened = testing::open_send({sent.datagram});
      if (opened.instruction && opened.instruction->new_num == kShutdownNum) return true;
    }
    return false;
  }
};

TEST(SessionLoop, WithoutAClientEndsAfterSixtySecondsWakingOnceASecond) {
  LoopFixture f;
  // A datagram under a wrong key neither finds a client nor starts a shell.
  std::string wrong = client_state(0, 1, 1);
  wrong[20] = static_cast<char>(wrong[20] ^ 0x55);
  f.datagram(seconds(10), wrong);
  EXPECT_EQ(f.run(), ExitReason::Timeout);
  EXPECT_EQ(f.clock.now(), seconds(60));
  EXPECT_TRUE(f.socket.sent().empty());
  EXPECT_TRUE(f.host.log.empty());
  EXPECT_FALSE(f.link.remote.has_value());
  for (const std::uint64_t wait : f.events.waits) EXPECT_LE(wait, 1000u);
  EXPECT_GE(f.events.waits.size(), 60u);
}

TEST(SessionLoop, SilentClientEndsOnTheNetworkTimeOutThroughTheExchange) {
  LoopFixture f;
  f.settings.network_timeout = 5;
  f.datagram(millis(100), client_state(0, 1, 1));
  EXPECT_EQ(f.run(), ExitReason::Timeout);
  EXPECT_EQ(f.host.log, (std::vector<std::string>{"start", "frame", "kill"}));
  EXPECT_TRUE(f.sent_shutdown());
  // More than 5 s after the last fresh datagram, then at most 3 s of exchange.
  EXPECT_GT(f.clock.now(), millis(5100));
  EXPECT_LE(f.clock.now(), millis(5100 + 1000 + 3100));
}

TEST(SessionLoop, SignalsAndTheirEndings) {
  struct Case {
    const char* what;
    SignalNotices notices;
    std::optional<std::uint64_t> signal_timeout;
    ExitReason reason;
    bool ends_at_signal;
  };
  const Case cases[] = {
      {"Ctrl-C", {true, false, false}, std::nullopt, ExitReason::Interrupted, true},
      {"SIGTERM", {false, true, false}, std::nullopt, ExitReason::Interrupted, true},
      {"SIGUSR1 without idle time", {false, false, true}, std::nullopt, ExitReason::Timeout,
       true},
      {"SIGUSR1 before the idle time", {false, false, true}, 10, ExitReason::Timeout, false},
  };
  for (const Case& c : cases) {
    LoopFixture f;
    f.settings.signal_timeout = c.signal_timeout;
    f.settings.network_timeout = 20;  // ends the run where the signal does not
    f.datagram(millis(100), client_state(0, 1, 1));
    f.shell(millis(200), ShellRead{ShellRead::Kind::Chunk, "$ "});
    f.signal(seconds(2), c.notices);
    EXPECT_EQ(f.run(), c.reason) << c.what;
    EXPECT_TRUE(f.sent_shutdown()) << c.what;
    const std::vector<std::string> log = {"start", "frame", "feed $ ", "frame", "kill"};
    EXPECT_EQ(f.host.log, log) << c.what;
    if (c.ends_at_signal) {
      EXPECT_LE(f.clock.now(), seconds(2) + seconds(3) + millis(100)) << c.what;
    } else {
      EXPECT_GT(f.clock.now(), seconds(20)) << c.what;
    }
  }
}

TEST(SessionLoop, ShellEndIsFollowedByTheFinalStateAndTheExchange) {
  LoopFixture f;
  f.datagram(millis(100), client_state(0, 1, 1));
  f.shell(millis(200), ShellRead{ShellRead::Kind::Chunk, "bye"});
  f.shell(millis(201), ShellRead{ShellRead::Kind::Chunk, "!"});  // pacing holds its frame
  f.shell(millis(202), ShellRead{ShellRead::Kind::End, ""});
  EXPECT_EQ(f.run(), ExitReason::ShellExited);
  EXPECT_EQ(f.host.log, (std::vector<std::string>{"start", "frame", "feed bye", "frame",
                                                  "feed !", "refresh"}));
  EXPECT_TRUE(f.sent_shutdown());
  EXPECT_LE(f.clock.now(), millis(202) + seconds(3) + millis(100));
}

TEST(SessionLoop, ShellThatCannotStartEndsAfterTheExchange) {
  LoopFixture f;
  f.host.start_fails = true;
  f.datagram(millis(100), client_state(0, 1, 1));
  EXPECT_EQ(f.run(), ExitReason::ShellExited);
  EXPECT_EQ(f.host.log, (std::vector<std::string>{"start failed"}));
  EXPECT_TRUE(f.sent_shutdown());
  EXPECT_LE(f.clock.now(), millis(100) + seconds(3) + millis(100));
}

TEST(SessionLoop, ClientShutdownEndsWithoutAnExchange) {
  LoopFixture f;
  f.datagram(millis(100), client_state(0, 1, 1));
  f.datagram(millis(500), client_state(1, kShutdownNum, 2));
  EXPECT_EQ(f.run(), ExitReason::ClientShutdown);
  EXPECT_EQ(f.host.log, (std::vector<std::string>{"start", "frame", "kill"}));
  EXPECT_FALSE(f.transport.shutting_down());
  EXPECT_EQ(f.clock.now(), millis(650));
}

TEST(SessionLoop, JunkThatEndsPassesEarlyStillMeetsTheTimeOuts) {
  struct Junk {
    const char* what;
    std::string datagram;
  };
  std::string wrong_key = client_state(0, 1, 1);
  wrong_key[20] = static_cast<char>(wrong_key[20] ^ 0x55);
  const Junk junk[] = {
      {"too short to open", std::string(10, 'j')},
      {"larger than the receive buffer", std::string(kRecvBufferBytes + 1, 'j')},
      {"under another key", wrong_key},
  };
  for (const Junk& j : junk) {
    // No client ever: the no-client rule at 60 s. A client that falls silent
    // after its first state: the network time-out of 5 s.
    for (const bool with_client : {false, true}) {
      LoopFixture f;
      if (with_client) {
        f.settings.network_timeout = 5;
        f.datagram(millis(100), client_state(0, 1, 1));
      }
      // A datagram every 400 ms, so the 1 s timer never fires.
      for (Instant at = millis(200); at < seconds(70); at += millis(400)) f.datagram(at, j.datagram);
      EXPECT_EQ(f.run(), ExitReason::Timeout) << j.what << with_client;
      const Instant limit = with_client ? millis(100) + seconds(5) : seconds(60);
      EXPECT_GE(f.clock.now(), limit) << j.what << with_client;
      // The first pass after the limit ends it (plus the exchange with a client).
      EXPECT_LE(f.clock.now(), limit + millis(400) + (with_client ? seconds(3) + millis(100) : 0))
          << j.what << with_client;
      EXPECT_EQ(f.sent_shutdown(), with_client) << j.what;
    }
  }
}

TEST(SessionLoop, DroppedDatagramRunsNoFollowUpSteps) {
  LoopFixture f;
  std::vector<std::string> trace;
  f.host.trace = &trace;
  f.events.trace = &trace;
  f.settings.network_timeout = 1;
  f.datagram(millis(100), client_state(0, 1, 1));
  f.shell(millis(200), ShellRead{ShellRead::Kind::Chunk, "a"});
  f.shell(millis(201), ShellRead{ShellRead::Kind::Chunk, "b"});  // its frame is due at 208
  f.datagram(millis(208), "too short");
  EXPECT_EQ(f.run(), ExitReason::Timeout);
  // The pass of the dropped datagram makes no frame; the next pass does.
  const std::vector<std::string> expected = {"datagram@100", "frame@100", "frame@200",
                                             "datagram@208", "timer@208", "frame@208"};
  ASSERT_GE(trace.size(), expected.size()) << ::testing::PrintToString(trace);
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 6), expected);
}

// Each frame adds the whole budget: with two states unacknowledged there is
// no room, so output waits and the echo goes out alone; the acknowledgement
// that drops them brings the newest screen at once, and then the memory the
// states held goes back.
TEST(SessionLoop, FramesWaitWhileTheUnacknowledgedBytesPassTheBudget) {
  LoopFixture f;
  std::vector<std::string> trace;
  f.host.trace = &trace;
  f.events.trace = &trace;
  f.host.frame_bytes = kUnacknowledgedBytesBudget;
  f.host.generation = 1;  // the first frame is a snapshot of its own, not state 0 again
  f.settings.network_timeout = 2;
  f.datagram(millis(100), client_state(0, 1, 1));                  // state 1: start, frame
  f.shell(millis(200), ShellRead{ShellRead::Kind::Chunk, "a"});    // state 2
  f.shell(millis(300), ShellRead{ShellRead::Kind::Chunk, "b"});    // no room
  f.datagram(millis(400), testing::client_datagram(client_instruction(1, 2, 0, testing::keys("k")), 2));
  f.datagram(millis(600), testing::client_datagram(client_instruction(std::nullopt, std::nullopt, 2), 3));
  EXPECT_EQ(f.run(), ExitReason::Timeout);

  std::vector<std::string> steps;
  for (const std::string& entry : trace) {
    if (!entry.starts_with("timer@")) steps.push_back(entry);
  }
  const std::vector<std::string> expected = {"datagram@100", "frame@100",    "frame@200", "datagram@400",
                                             "echo@408",     "datagram@600", "frame@600", "return memory@600"};
  EXPECT_EQ(steps, expected) << ::testing::PrintToString(trace);

  // The frame made on the acknowledgement went out in the same pass, as
  // state 4 (state 3 was the echo alone), from the acknowledged state 2.
  bool newest_at_once = false;
  for (const auto& sent : f.socket.sent()) {
    const auto opened = testing::open_send({sent.datagram});
    if (sent.at == millis(600) && opened.instruction && opened.instruction->new_num == 4u) {
      newest_at_once = opened.instruction->old_num == 2u;
    }
  }
  EXPECT_TRUE(newest_at_once);
}

// A burst whose states the client acknowledges all at once (as after a
// resize, when the states of the old size go) hands the memory back as soon
// as nothing is left unacknowledged; typing and its echo, whose states are
// small, never do.
TEST(SessionLoop, MemoryGoesBackWhenABurstDrainsButNotForTyping) {
  struct Case {
    const char* name;
    std::uint64_t frame_bytes;
    bool returned;
  };
  for (const Case& c : {Case{"a burst of large states", 1 << 20, true}, Case{"typing", 4 << 10, false}}) {
    LoopFixture f;
    std::vector<std::string> trace;
    f.host.trace = &trace;
    f.events.trace = &trace;
    f.host.frame_bytes = c.frame_bytes;
    f.host.generation = 1;
    f.settings.network_timeout = 2;
    f.datagram(millis(100), client_state(0, 1, 1));  // state 1
    for (const Instant at : {millis(200), millis(220), millis(240)}) {
      f.shell(at, ShellRead{ShellRead::Kind::Chunk, "x"});  // states 2, 3 and 4
    }
    f.datagram(millis(400), testing::client_datagram(client_instruction(std::nullopt, std::nullopt, 4), 2));
    EXPECT_EQ(f.run(), ExitReason::Timeout) << c.name;
    const bool returned = std::find(trace.begin(), trace.end(), "return memory@400") != trace.end();
    EXPECT_EQ(returned, c.returned) << c.name << ::testing::PrintToString(trace);
    EXPECT_EQ(f.transport.unacknowledged_count(), 0u) << c.name;
  }
}

// A resize lets go of the old grid when the states that share it go, far
// more than the receipts count: the drain after it hands the memory back,
// where the same small states after a key do not.
TEST(SessionLoop, MemoryGoesBackWhenTheStatesOfAResizedWindowDrain) {
  struct Case {
    const char* name;
    std::string input;
    bool returned;
  };
  for (const Case& c : {Case{"a resize", testing::resize(100, 30), true}, Case{"a key", testing::keys("k"), false}}) {
    LoopFixture f;
    std::vector<std::string> trace;
    f.host.trace = &trace;
    f.events.trace = &trace;
    f.host.frame_bytes = 4 << 10;
    f.host.generation = 1;
    f.settings.network_timeout = 2;
    f.datagram(millis(100), client_state(0, 1, 1));  // state 1
    f.datagram(millis(300), testing::client_datagram(client_instruction(1, 2, 1, c.input), 2));
    f.datagram(millis(500), testing::client_datagram(client_instruction(std::nullopt, std::nullopt, 2), 3));
    EXPECT_EQ(f.run(), ExitReason::Timeout) << c.name;
    const bool returned = std::find(trace.begin(), trace.end(), "return memory@500") != trace.end();
    EXPECT_EQ(returned, c.returned) << c.name << ::testing::PrintToString(trace);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& e) { return e.starts_with("return"); }),
              c.returned ? 1 : 0)
        << c.name << ::testing::PrintToString(trace);
  }
}

}  // namespace
}  // namespace quenlar
