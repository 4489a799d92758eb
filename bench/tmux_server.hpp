#pragma once
// A tmux server of the benchmark's own, the comparison for the session
// figures: its socket and configuration lie in a temporary folder, so the
// user's tmux is untouched, and it serves one detached session whose pane
// runs /bin/sh (no start-up file) at the given size with the given history
// limit. Every tmux command runs under a deadline; the server is ended when
// its owner goes, killed if it does not end on its own.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/temp_dir.hpp"
#include "bench/window_size.hpp"
#include "src/common/number.hpp"
#include "src/common/unique_fd.hpp"
#include "tests/e2e/startup_process.hpp"

namespace quenlar::bench {

// The path of the executable `name` in a folder of PATH, or empty.
inline std::string find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string candidate = std::string(folders.substr(0, colon)) + "/" + std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
  }
  return {};
}

// The path of tmux. When it is missing and this runs as root, Debian's tmux
// is installed first (with the package lists refreshed if the first try
// fails); empty when there is still none.
inline std::string find_or_install_tmux() {
  // Long enough for a slow mirror, short enough that a stuck install ends the run.
  constexpr std::chrono::seconds kInstallLimit{600};
  std::string tmux = find_on_path("tmux");
  const std::string apt = find_on_path("apt-get");
  if (!tmux.empty() || ::geteuid() != 0 || apt.empty()) return tmux;
  // apt-get's progress goes to this program's standard error.
  const auto apt_get = [&](std::vector<std::string> args) {
    args.insert(args.begin(), apt);
    e2e::SpawnOptions options{{{"DEBIAN_FRONTEND", "noninteractive"}}, STDERR_FILENO};
    return e2e::finish(e2e::spawn_program(std::move(args), options), kInstallLimit).status == 0;
  };
  std::fprintf(stderr, "tmux is missing: apt-get install -y tmux\n");
  if (!apt_get({"install", "-y", "tmux"}) && apt_get({"update"})) apt_get({"install", "-y", "tmux"});
  return find_on_path("tmux");
}

class TmuxServer {
 public:
  // Bound on one tmux command, so a stuck tmux ends the run instead of hanging it.
  static constexpr std::chrono::seconds kCommandLimit{10};
  // How often the pane is read while waiting for a row: each read is a tmux
  // command, so not so often that reading costs the server much.
  static constexpr std::chrono::milliseconds kLookEvery{100};

  // Starts the server on a socket in `dir`; started() tells whether it came up
  // with a pane of that size, error() why not.
  TmuxServer(const std::string& tmux, WindowSize size, std::uint64_t history_limit, const e2e::TempDir& dir)
      : tmux_(tmux), socket_(dir / "tmux.socket") {
    const std::string config = dir.write("tmux.conf", "set -g history-limit " + std::to_string(history_limit) +
                                                          "\nset -g status off\nset -g default-shell /bin/sh\n");
    if (config.empty()) {
      error_ = "cannot write the tmux configuration";
      return;
    }
    if (!run({"-f", config, "new-session", "-d", "-s", kSession, "-x", std::to_string(size.cols), "-y",
              std::to_string(size.rows), "/bin/sh"})) {
      error_ = "tmux did not start its session";
      return;
    }
    launched_ = true;
    if (const auto pid = run({"display-message", "-p", "-t", kSession, "#{pid}"})) {
      if (const auto number = parse_decimal<std::uint32_t>(trimmed(*pid))) {
        pid_ = static_cast<pid_t>(*number);
        pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
      }
    }
    if (!pidfd_) {
      error_ = "cannot find the tmux server's process";
      return;
    }
    const std::string expected = std::to_string(size.cols) + "x" + std::to_string(size.rows);
    const auto pane = run({"display-message", "-p", "-t", kSession, "#{pane_width}x#{pane_height}"});
    if (!pane || trimmed(*pane) != expected) error_ = "the tmux pane is not " + expected;
  }

  ~TmuxServer() { stop(); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  bool started() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

  // Types the text into the pane, then Enter.
  bool type_line(const std::string& text) {
    return run({"send-keys", "-t", kSession, "-l", text}) && run({"send-keys", "-t", kSession, "Enter"});
  }

  // Whether some row of the pane (as text, trailing blanks dropped) comes to
  // satisfy `shown` before the deadline.
  bool wait_for_row(const std::function<bool(std::string_view)>& shown, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto pane = run({"capture-pane", "-p", "-t", kSession});
      std::string_view rows = pane.value_or("");
      while (!rows.empty()) {
        const std::size_t end = rows.find('\n');
        if (shown(trimmed(rows.substr(0, end)))) return true;
        rows = end == std::string_view::npos ? std::string_view{} : rows.substr(end + 1);
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, static_cast<int>(kLookEvery.count()));  // the pause between two reads of the pane
    }
  }

 private:
  static constexpr const char* kSession = "bench";

  static std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
    return text;
  }

  // Runs a tmux command against this server; its standard output, or none
  // when it failed or ran past the deadline.
  std::optional<std::string> run(std::vector<std::string> args) const {
    args.insert(args.begin(), {tmux_, "-S", socket_});
    const e2e::EnvChanges env = {{"TMUX", std::nullopt}, {"ENV", std::nullopt}, {"SHELL", "/bin/sh"}};
    e2e::Finished done = e2e::finish(e2e::spawn_program(std::move(args), {env, -1}), kCommandLimit);
    if (done.status != 0) return std::nullopt;
    return std::move(done.out);
  }

  // Asks the server to end, and kills it when it has not ended by the deadline.
  void stop() {
    if (!launched_) return;
    run({"kill-server"});
    launched_ = false;
    if (!pidfd_) return;
    pollfd ended{pidfd_.get(), POLLIN, 0};
    if (::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(kCommandLimit).count())) <= 0) {
      ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
    }
    pidfd_.reset();
  }

  std::string tmux_;
  std::string socket_;
  std::string error_;
  bool launched_ = false;  // a server may be running: it is told to end
  pid_t pid_ = -1;
  UniqueFd pidfd_;  // the server's process, held so a reused pid is never signalled
};

}  // namespace quenlar::bench
