#pragma once
// Test support for the pseudo console's tests: the test console program
// (tests/console), built beside the tests, started in a Pty, and a folder
// of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/common/windows_api.hpp"
#include "src/tests/pty_test_support.hpp"
#include "src/tests/windows_test_process.hpp"

namespace quenlar::pty_testing {

inline constexpr const char* kConsoleReady = "quenlar test console ready";

inline std::string test_console() {
  return testing::program_beside_tests("quenlar-test-console.exe");
}

// The console with these arguments, in a new pseudo console.
inline std::unique_ptr<Pty> spawn_console(const std::vector<std::string>& arguments = {},
                                          const EnvPairs& env = {}, std::uint16_t cols = 80,
                                          std::uint16_t rows = 24) {
  std::vector<std::string> command = {test_console()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  auto pty = Pty::spawn(cols, rows, command, env);
  EXPECT_TRUE(pty.has_value()) << pty.error().chain_text();
  return pty ? std::move(*pty) : nullptr;
}

// The text of the console host's output without its escape sequences: the
// host draws a line as its text, an erase to its end and a line end, and
// moves the cursor over blanks.
inline std::string visible_text(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes[at] != '\x1b' || at + 1 >= bytes.size()) {
      text += bytes[at++];
      continue;
    }
    const char kind = bytes[at + 1];
    at += 2;
    if (kind == '[') {  // parameters up to a final byte
      while (at < bytes.size() && (bytes[at] < 0x40 || bytes[at] > 0x7e)) ++at;
      ++at;
    } else if (kind == ']') {  // up to BEL or ESC backslash
      while (at < bytes.size() && bytes[at] != '\a' && bytes[at] != '\x1b') ++at;
      at += at < bytes.size() && bytes[at] == '\x1b' ? 2 : 1;
    }
  }
  return text;
}

// Where the text after the echo of `line` starts in the visible text; npos
// before the echo came. The console host echoes a line as it is typed, and
// the answer may repeat what was typed.
inline std::size_t after_echo(const std::string& text, const std::string& line) {
  const auto echoed = text.find(line);
  return echoed == std::string::npos ? echoed : echoed + line.size();
}

inline bool shows_after(const std::string& bytes, const std::string& line, const std::string& answer) {
  const std::string text = visible_text(bytes);
  const auto after = after_echo(text, line);
  return after != std::string::npos && text.find(answer, after) != std::string::npos;
}

// Types `line` and reads until `answer` shows in the visible text after its
// echo, or the output ends, or the deadline passes; what was read.
inline std::string ask(Pty& pty, const std::string& line, const std::string& answer) {
  pty.write_input(line + "\r");
  return read_until(pty, [&](const std::string& bytes) { return shows_after(bytes, line, answer); })
      .bytes;
}

// The console's answer to "env NAME": "NAME=value" or "NAME is unset"; the
// visible text that was read when it did not come.
inline std::string env_answer(Pty& pty, const std::string& name) {
  const std::string line = "env " + name;
  const auto answer_in = [&](const std::string& text) -> std::optional<std::string> {
    const auto after = after_echo(text, line);
    const auto start = after == std::string::npos ? after : text.find(name, after);
    const auto end = start == std::string::npos ? start : text.find("\r\n", start);
    if (end == std::string::npos) return std::nullopt;
    return text.substr(start, end - start);
  };
  pty.write_input(line + "\r");
  const std::string text = visible_text(
      read_until(pty, [&](const std::string& bytes) { return answer_in(visible_text(bytes)).has_value(); })
          .bytes);
  return answer_in(text).value_or(text);
}

// A folder of the running test's own, emptied and removed after it.
class TestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quenlar-winpty-" + std::to_string(::GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
};

}  // namespace quenlar::pty_testing
