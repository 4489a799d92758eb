// The loop's terminal and shell together, with a real host terminal and
// real processes: a shell that cannot start leaves its reason on the screen
// as the current state and keeps it for the session's result, the message of
// the day is fed once with its answers kept from the shell, and frames weigh
// the rows their states hold first.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "src/server/event_wait.hpp"
#include "src/server/frame_steps.hpp"
#include "src/server/session_host.hpp"
#include "src/state/snapshot.hpp"
#include "src/tests/pty_test_support.hpp"
#include "vivo-core/tests/transport_harness.hpp"

namespace quenlar {
namespace {

std::string row_text(const Screen& screen, std::int32_t row) {
  std::string text;
  for (std::int32_t col = 0; col < screen.cols(); ++col) {
    const std::uint32_t ch = screen.cell(row, col).ch();
    text.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct HostFixture {
  Terminal terminal = Terminal::create(80, 24, QueryColors{});
  ShellPort shell;
  Transport<State> transport{Session(testing::test_key())};
  SteadyClock clock;
  SessionConfig config = make_session_config(SessionInputs{});
  SessionHost host{terminal, shell, transport, clock, config};

  // Shell output until its end, within the deadline.
  std::string output_to_end() {
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const NativeHandle shell_output = host.shell_wait_handle();
      (void)wait_for_ready(std::span(&shell_output, 1), 50);
      ShellRead read = host.take_shell_output();
      if (read.kind == ShellRead::Kind::End) return output;
      output += read.bytes;
    }
    ADD_FAILURE() << "no end of output: " << output;
    return output;
  }
};

TEST(SessionHost, FailedStartShowsWhyAsTheCurrentState) {
  HostFixture f;
  f.config.command = std::vector<std::string>{"/nonexistent/program"};
  EXPECT_FALSE(f.host.start_shell());
  EXPECT_FALSE(f.host.shell_running());
  EXPECT_EQ(row_text(f.terminal.screen, 0).rfind("quenlar: cannot start the command: spawn shell: ", 0),
            0u)
      << row_text(f.terminal.screen, 0);
  EXPECT_GT(f.transport.current_state().generation(), 0u);
  // Kept for the session's result, so the process does not end as a success.
  ASSERT_TRUE(f.host.start_failure().has_value());
  EXPECT_EQ(f.host.start_failure()->message(), "spawn shell");
}

TEST(SessionHost, MessageOfTheDayIsFedOnceAndItsAnswersStayHere) {
  if (!pty_testing::kPosixShell) GTEST_SKIP() << pty_testing::kNoPosixShell;
  HostFixture f;
  // The query in the message would be answered; with the shell's terminal
  // echoing its input, an answer written to it would show in the output.
  f.config.motd = "welcome\x1b[6n\r\n";
  f.config.command = std::vector<std::string>{"/bin/sh", "-c", "sleep 0.2; echo done"};
  ASSERT_TRUE(f.host.start_shell());
  EXPECT_FALSE(f.config.motd.has_value());
  EXPECT_EQ(row_text(f.terminal.screen, 0), "welcome");
  const std::string output = f.output_to_end();
  EXPECT_EQ(output.find('R'), std::string::npos) << output;
  EXPECT_NE(output.find("done"), std::string::npos) << output;
}

// The console host of a pseudo console that inherits the cursor asks where
// the cursor is before anything else and waits for the answer: the step
// that feeds the question writes the answer at its end, and the frame that
// follows needs no more output.
TEST(SessionHost, TheFirstCursorQueryIsAnsweredInItsOwnStepAndTheFrameDoesNotWait) {
  struct AnswerRecorder {
    std::vector<std::string> replies;
    std::optional<std::string> next_chunk() { return std::nullopt; }
    void write_reply(std::string_view bytes) { replies.emplace_back(bytes); }
  };
  HostFixture f;
  AnswerRecorder console;
  shell_output_step(f.host, console, "\x1b[6n", Backlog{}, DebugLog(false, kNoHandle));
  EXPECT_EQ(console.replies, std::vector<std::string>{"\x1b[1;1R"});
  EXPECT_TRUE(f.host.dirty());

  FrameTimers timers;
  follow_up_frame_steps(f.host, timers, Backlog{}, 0, f.clock.now());
  EXPECT_FALSE(f.host.dirty());
  EXPECT_GT(f.transport.current_state().generation(), 0u);
}

// The rows of a frame that was replaced before it was sent count for the
// frame that replaces it, and an echo copy sent after its original adds
// nothing: what the unacknowledged states hold is each grid once.
TEST(SessionHost, FramesWeighTheRowsTheirStatesHoldFirst) {
  HostFixture f;
  f.transport.ensure_codecs();
  const std::uint64_t grid = std::uint64_t{80} * 24 * sizeof(Cell);
  std::string full;
  for (int row = 0; row < 24; ++row) full += (row > 0 ? "\r\n" : "\x1b[H") + std::string(80, 'a');
  std::string replies;
  std::uint64_t now = 0;

  f.host.feed(full, replies);
  f.host.make_frame();
  EXPECT_EQ(f.transport.current_state().added_bytes(), grid);
  f.transport.make_datagrams(++now);  // state 1
  EXPECT_EQ(f.transport.unacknowledged_bytes(), grid);

  f.host.feed(full, replies);
  f.host.make_frame();  // never sent
  f.host.make_frame();
  EXPECT_EQ(f.transport.current_state().added_bytes(), grid) << "the unsent frame's rows are its own";
  f.transport.make_datagrams(++now);  // state 2
  EXPECT_EQ(f.transport.unacknowledged_bytes(), 2 * grid);

  f.host.set_echo_num(1);
  f.host.publish_echo();
  f.transport.make_datagrams(++now);  // state 3, the screen of state 2
  EXPECT_EQ(f.transport.unacknowledged_count(), 3u);
  EXPECT_EQ(f.transport.unacknowledged_bytes(), 2 * grid);
}

}  // namespace
}  // namespace quenlar
