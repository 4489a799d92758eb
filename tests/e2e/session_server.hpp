#pragma once
// The real binary serving one session in the foreground on a loopback port,
// with its announcement read and its end awaited under deadlines.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/startup_process.hpp"

namespace quenlar::e2e {

struct RunningServer {
  Process process;
  // Ends what the server may leave running after it has gone (none: nothing
  // to end); run once, when the server is stopped or its owner leaves.
  std::function<void()> end_leftovers;
  std::string announcement;  // the announcement's line as written
  std::uint16_t port = 0;
  std::string key;

  RunningServer() = default;
  RunningServer(RunningServer&& other) noexcept { *this = std::move(other); }
  RunningServer& operator=(RunningServer&& other) noexcept {
    if (this != &other) {
      stop();
      process = std::move(other.process);
      end_leftovers = std::exchange(other.end_leftovers, nullptr);
      announcement = std::move(other.announcement);
      port = other.port;
      key = std::move(other.key);
      other.process.pid = -1;  // the process and what it leaves have one owner
    }
    return *this;
  }
  // A server the test did not see end is killed, so none outlives its test.
  ~RunningServer() { stop(); }

  void stop() {
    if (end_leftovers) std::exchange(end_leftovers, nullptr)();
    if (process.pid > 0) {
      ::kill(process.pid, SIGKILL);
      ::waitpid(process.pid, nullptr, 0);
      process.pid = -1;
    }
  }

  bool started() const { return port != 0 && key.size() == 22; }

  // The exit status, once the process ended within the timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto status = wait_exit(process.pid, timeout);
    if (status) process.pid = -1;
    return status;
  }
  // The exit status when the process has ended, without waiting.
  std::optional<int> exited() {
    int status = 0;
    if (process.pid <= 0 || ::waitpid(process.pid, &status, WNOHANG) != process.pid) {
      return std::nullopt;
    }
    process.pid = -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  void signal(int number) const { ::kill(process.pid, number); }

  // What the server wrote on standard error so far (the banner, the debug
  // log), read for at most the timeout.
  std::string error_output(std::chrono::milliseconds timeout = std::chrono::milliseconds(200)) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd entry{process.err.get(), POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      const ssize_t got = ::read(process.err.get(), buffer, sizeof(buffer));
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }
};

// Starts the program (argv[0] is its path) and reads its announcement.
inline RunningServer start_announced_program(std::vector<std::string> argv,
                                             const SpawnOptions& options,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  RunningServer server;
  server.process = spawn_program(std::move(argv), options);
  if (server.process.pid < 0) return server;
  const std::string line = read_line(server.process.out.get(), timeout);
  server.announcement = line;
  const std::string prefix = "VIVO CONNECT ";
  if (line.rfind(prefix, 0) != 0) return server;
  const std::size_t blank = line.find(' ', prefix.size());
  if (blank == std::string::npos) return server;
  server.port = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size(), blank - prefix.size())));
  server.key = line.substr(blank + 1);
  while (!server.key.empty() && (server.key.back() == '\n' || server.key.back() == '\r')) {
    server.key.pop_back();
  }
  return server;
}

// Starts quenlar with the arguments and reads its announcement.
inline RunningServer start_announced(const std::vector<std::string>& args, EnvChanges env) {
  std::vector<std::string> argv = {binary_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return start_announced_program(std::move(argv), SpawnOptions{std::move(env), -1});
}

// `--foreground -p 0 -b 127.0.0.1 [-- command...]`: one session on a free
// loopback port, served in the foreground.
inline std::vector<std::string> foreground_arguments(const std::vector<std::string>& command) {
  std::vector<std::string> args = {"--foreground", "-p", "0", "-b", "127.0.0.1"};
  if (!command.empty()) {
    args.push_back("--");
    args.insert(args.end(), command.begin(), command.end());
  }
  return args;
}

// Starts quenlar with the foreground arguments and reads its announcement.
inline RunningServer start_server(const std::vector<std::string>& command = {},
                                  EnvChanges env = {}) {
  return start_announced(foreground_arguments(command), std::move(env));
}

}  // namespace quenlar::e2e
