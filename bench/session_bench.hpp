#pragma once
// What the session benchmarks share: the release binary they run, the server
// process's figures from /proc, and a session of the server with a test
// client that keeps up.

#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "bench/window_size.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/session_server.hpp"

namespace quenlar::bench {

// Points QUENLAR_BINARY at the binary of this build (../src/quenlar next to
// the benchmark), unless it is set already.
inline void use_sibling_binary() {
  if (std::getenv("QUENLAR_BINARY") != nullptr) return;
  char self[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return;
  std::string path(self, static_cast<std::size_t>(length));
  path.resize(path.rfind('/'));      // build/<preset>/bench
  path.resize(path.rfind('/') + 1);  // build/<preset>/
  ::setenv("QUENLAR_BINARY", (path + "src/quenlar").c_str(), 1);
}

inline double ticks_to_ms(std::uint64_t ticks) {
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The most resident memory the process has held so far, in KiB (VmHWM of
// /proc/<pid>/status); none when unreadable.
inline std::optional<std::uint64_t> peak_resident_kib(pid_t pid) { return e2e::status_number(pid, "VmHWM:"); }

// The proportional set size in KiB (Pss of /proc/<pid>/smaps_rollup): each
// page shared with other processes counts its share; none when unreadable.
inline std::optional<std::uint64_t> proportional_kib(pid_t pid) {
  return e2e::proc_number(pid, "smaps_rollup", "Pss:");
}

// Deadlines for a session's first screen and for its end, so a broken server
// ends the run instead of hanging it.
inline constexpr std::chrono::seconds kFirstScreenLimit{20};
inline constexpr std::chrono::seconds kEndLimit{10};

// A server whose shell is /bin/sh (no start-up file) and a client of the given
// size that keeps no history, so it keeps up at every size. `env` adds to or
// overrides the server's environment.
struct Session {
  using Clock = std::chrono::steady_clock;

  e2e::RunningServer server;
  e2e::SessionClient client;

  explicit Session(WindowSize size, const e2e::EnvChanges& env = {})
      : server(e2e::start_server({}, with_shell(env))), client(server.key, server.port, size.cols, size.rows) {
    client.limit_history(0);
  }

  // Empty once the shell has answered at its prompt; otherwise what failed.
  std::string start(WindowSize size) {
    if (!server.started()) return "the server did not announce itself";
    client.send_input(e2e::resize_to(size.cols, size.rows));
    client.send_input(e2e::keystroke("echo ready-$((2*3))\r"));
    if (!client.pump_until([&] { return e2e::rows_ending_with(client.screen(), "ready-6") == 1; },
                           kFirstScreenLimit)) {
      return "no first screen";
    }
    return {};
  }

  std::optional<std::uint64_t> cpu() const { return e2e::cpu_ticks(server.process.pid); }
  std::optional<std::uint64_t> peak() const { return peak_resident_kib(server.process.pid); }
  std::optional<std::uint64_t> resident() const { return e2e::resident_kib(server.process.pid); }

  // Keeps receiving and acknowledging until `at`.
  void keep_up_until(Clock::time_point at) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now());
    if (left > std::chrono::milliseconds(0)) client.pump_until([] { return false; }, left);
  }

  // Empty once the server has ended with status 0 after the client's shutdown.
  std::string end_cleanly() {
    client.begin_shutdown();
    std::optional<int> status;
    client.pump_until([&] { return (status = server.wait(std::chrono::milliseconds(1))).has_value(); }, kEndLimit);
    return status == 0 ? "" : "the session did not end cleanly after the client's shutdown";
  }

 private:
  static e2e::EnvChanges with_shell(const e2e::EnvChanges& env) {
    e2e::EnvChanges all = {{"SHELL", "/bin/sh"}, {"ENV", std::nullopt}, {"QUENLAR_DEBUG", std::nullopt}};
    for (const auto& [name, value] : env) all.insert_or_assign(name, value);
    return all;
  }
};

}  // namespace quenlar::bench
