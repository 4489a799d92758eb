#pragma once
// Test support for the pty tests: reading a real shell's output with bounded
// waits, as the session loop does (a wait on the output's handle, then take
// without waiting).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "src/pty/pty.hpp"
#include "src/server/event_wait.hpp"
#if defined(_WIN32)
#include "src/tests/windows_test_process.hpp"
#endif

namespace quenlar::pty_testing {

using namespace std::chrono_literals;

// Whether /bin/sh is there to run in the pseudo terminal. Windows has none,
// and its test console (tests/console) cannot stand in where a test needs a
// terminal that echoes whatever is written to it: the pseudo console takes
// an emulator's answer written to its input as its own.
#if defined(_WIN32)
inline constexpr bool kPosixShell = false;
#else
inline constexpr bool kPosixShell = true;
#endif
inline constexpr const char* kNoPosixShell =
    "needs /bin/sh and a terminal echoing its input, which Windows does not have";

// A command that shows `text` in its output and exits at once: sh's printf
// on POSIX, the test console's greeting of its arguments on Windows.
inline std::vector<std::string> command_showing(const std::string& text) {
#if defined(_WIN32)
  return {testing::program_beside_tests("quenlar-test-console.exe"), "--exit", "0", text};
#else
  return {"/bin/sh", "-c", "printf '%s' '" + text + "'"};
#endif
}

struct Collected {
  std::string bytes;
  std::vector<std::size_t> chunk_sizes;
  bool ended = false;
};

// Takes output until `done` holds for what was read, the output ends, or the
// deadline passes.
inline Collected read_until(Pty& pty, const std::function<bool(const std::string&)>& done,
                            std::chrono::milliseconds limit = 10s) {
  Collected got;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done(got.bytes)) {
    PtyOutput out = pty.take_output();
    if (out.kind == PtyOutput::Kind::Chunk) {
      got.chunk_sizes.push_back(out.bytes.size());
      got.bytes += out.bytes;
      continue;
    }
    if (out.kind == PtyOutput::Kind::End) {
      got.ended = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    const NativeHandle output = pty.output_wait_handle();
    (void)wait_for_ready(std::span(&output, 1), static_cast<std::uint64_t>(left.count()));
  }
  return got;
}

inline Collected read_to_end(Pty& pty, std::chrono::milliseconds limit = 10s) {
  return read_until(
      pty, [](const std::string&) { return false; }, limit);
}

inline Collected read_until_text(Pty& pty, const std::string& text,
                                 std::chrono::milliseconds limit = 10s) {
  return read_until(
      pty, [&](const std::string& bytes) { return bytes.find(text) != std::string::npos; }, limit);
}

inline std::vector<std::string> words(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

}  // namespace quenlar::pty_testing
