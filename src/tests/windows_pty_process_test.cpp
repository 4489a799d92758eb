// The pseudo console with the test console in it: its greeting and answers,
// the start size, how the output ends (the shell's exit, its termination),
// a program that cannot start, and a Pty that goes while its shell runs.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "src/tests/windows_pty_test_support.hpp"

namespace quenlar {
namespace {

using namespace pty_testing;

bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(WindowsPtyProcess, GreetsAnswersAndEndsWithTheShell) {
  auto pty = spawn_console({"one", "two words"}, {}, 100, 30);
  ASSERT_TRUE(pty);
  const std::string greeting = visible_text(read_until_text(*pty, kConsoleReady).bytes);
  EXPECT_NE(greeting.find("args: [one] [two words]\r\n"), std::string::npos) << greeting;
  EXPECT_NE(greeting.find(kConsoleReady), std::string::npos) << greeting;

  struct Case {
    std::string line;
    std::string answer;  // in the visible text
  };
  const Case cases[] = {
      {"echo hi", "\r\nhi\r\n"},
      {"size", "\r\n100x30\r\n"},
      {"what", "\r\nunknown: what\r\n"},
  };
  for (const Case& c : cases) {
    const std::string got = ask(*pty, c.line, c.answer);
    EXPECT_TRUE(shows_after(got, c.line, c.answer)) << c.line << ": " << got;
  }
  // The program's own sequences pass through as they are.
  const std::string colour = ask(*pty, "colour", "green");
  EXPECT_NE(colour.find("\x1b[31mred\x1b[32mgreen"), std::string::npos) << colour;
  pty->resize(90, 20);  // a console host may not resize (wine's does not): nothing else happens

  const auto exited = std::chrono::steady_clock::now();
  pty->write_input("exit 3\r");
  EXPECT_TRUE(read_to_end(*pty).ended);
  EXPECT_LT(std::chrono::steady_clock::now() - exited, 5s);
  EXPECT_EQ(pty->take_output().kind, PtyOutput::Kind::End);  // and it stays ended
  pty->resize(100, 30);  // the console has gone: nothing happens
  pty->write_input("late\r");
  EXPECT_FALSE(pty->duplicate_master());
}

TEST(WindowsPtyProcess, AProgramThatExitsAtOnceEndsTheOutput) {
  auto pty = spawn_console({"--exit", "7"});
  ASSERT_TRUE(pty);
  const Collected got = read_to_end(*pty);
  EXPECT_TRUE(got.ended);
  EXPECT_NE(got.bytes.find(kConsoleReady), std::string::npos) << got.bytes;
}

TEST(WindowsPtyProcess, KillingTheShellEndsTheOutput) {
  auto pty = spawn_console();
  ASSERT_TRUE(pty);
  ASSERT_NE(read_until_text(*pty, kConsoleReady).bytes.find(kConsoleReady), std::string::npos);
  pty->kill_child();
  EXPECT_TRUE(read_to_end(*pty).ended);
  pty->kill_child();  // the shell is gone: nothing happens
}

TEST(WindowsPtyProcess, DroppingThePtyNeverWaitsForTheShell) {
  auto pty = spawn_console();
  ASSERT_TRUE(pty);
  ASSERT_NE(read_until_text(*pty, kConsoleReady).bytes.find(kConsoleReady), std::string::npos);
  // One line longer than the console takes in: the writer waits in its write.
  pty->write_input(std::string(4 << 20, 'k'));
  EXPECT_TRUE(pty->write_reply("\x1b[0n"));
  const auto started = std::chrono::steady_clock::now();
  pty.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(WindowsPtyProcess, AProgramThatCannotStartFailsAtOnce) {
  for (const std::vector<std::string>& command :
       {words({"quenlar-no-such-program"}), words({"C:\\nonexistent\\program.exe"}),
        words({"C:\\nonexistent\\program"})}) {
    auto pty = Pty::spawn(80, 24, command, {});
    ASSERT_FALSE(pty.has_value()) << command.front();
    EXPECT_EQ(pty.error().message(), "spawn shell") << command.front();
    EXPECT_EQ(pty.error().causes().size(), 1u) << pty.error().chain_text();
  }
}

// wine's console host quits when asked to inherit the cursor, so the flag is
// left out there, and the start says so for the debug log.
TEST(WindowsPtyProcess, TheStartSaysWhenTheCursorIsNotInherited) {
  auto pty = spawn_console({"--exit", "0"});
  ASSERT_TRUE(pty);
  const std::vector<std::string> expected =
      under_wine() ? std::vector<std::string>{"pseudo console: wine detected, cursor inheritance left out"}
                   : std::vector<std::string>{};
  EXPECT_EQ(pty->start_notes(), expected);
}

}  // namespace
}  // namespace quenlar
