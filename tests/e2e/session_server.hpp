#pragma once
// The real binary serving one session in the foreground on a loopback port,
// with its announcement read and its end awaited under deadlines.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/startup_process.hpp"

namespace quenlar::e2e {

struct RunningServer {
  Process process;
  std::uint16_t port = 0;
  std::string key;

  RunningServer() = default;
  RunningServer(RunningServer&&) = default;
  RunningServer& operator=(RunningServer&&) = default;
  // A server the test did not see end is killed, so none outlives its test.
  ~RunningServer() {
    if (process.pid > 0) {
      ::kill(process.pid, SIGKILL);
      ::waitpid(process.pid, nullptr, 0);
    }
  }

  bool started() const { return port != 0 && key.size() == 22; }

  // The exit status, once the process ended within the timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto status = wait_exit(process.pid, timeout);
    if (status) process.pid = -1;
    return status;
  }
  void signal(int number) const { ::kill(process.pid, number); }
};

// Starts `quenlar --foreground -p 0 -b 127.0.0.1 [-- command...]` and reads
// its announcement.
inline RunningServer start_server(const std::vector<std::string>& command = {},
                                  EnvChanges env = {}) {
  std::vector<std::string> args = {"--foreground", "-p", "0", "-b", "127.0.0.1"};
  if (!command.empty()) {
    args.push_back("--");
    args.insert(args.end(), command.begin(), command.end());
  }
  RunningServer server;
  server.process = spawn_quenlar(args, SpawnOptions{std::move(env), -1});
  if (server.process.pid < 0) return server;
  const std::string line = read_line(server.process.out.get(), std::chrono::seconds(10));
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

}  // namespace quenlar::e2e
