#pragma once
// quenlar.exe served under wine to the Linux test client. The Windows
// build's test registration passes the paths: the wrapper that runs a
// Windows program in the build's wine prefix (QUENLAR_WINE_RUN, its prefix
// QUENLAR_WINE_PREFIX), the program (QUENLAR_WINDOWS_BINARY), the test
// console program that serves as the shell (QUENLAR_TEST_CONSOLE) and the
// stand-in conpty.dll (QUENLAR_TEST_CONPTY).
//
// Each server leads a unix process group of its own, ended when the test
// leaves: a pseudo console's shell runs on in its host's group after the
// host has gone. wine's own programs that a server's console host started
// in that group (the desktop's) are spared: the prefix's other programs use
// them. Every process a test starts under wine also carries a
// marker of that test in its environment, so that a detached session, which
// leaves the group, is found and ended too. The prefix's wineserver runs
// apart from all of them (started before the tests, prefix_ready.cpp).

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/process_figures.hpp"
#include "tests/e2e/session_server.hpp"
#include "tests/e2e/startup_process.hpp"

namespace quenlar::e2e {

inline std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

inline std::string wine_run() { return setting("QUENLAR_WINE_RUN"); }
inline std::string wine_prefix() { return setting("QUENLAR_WINE_PREFIX"); }
inline std::string windows_binary() { return setting("QUENLAR_WINDOWS_BINARY"); }
inline std::string test_console() { return setting("QUENLAR_TEST_CONSOLE"); }
inline std::string test_conpty() { return setting("QUENLAR_TEST_CONPTY"); }

// The Windows name of a unix path: wine's drive Z: is the root. An empty
// path stays empty.
inline std::string windows_path(const std::filesystem::path& path) {
  if (path.empty()) return "";
  std::string name = "Z:" + std::filesystem::absolute(path).lexically_normal().string();
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

// The command line that runs the Windows program (a unix path, or a name
// of the prefix's system folder such as "reg") under wine.
inline std::vector<std::string> under_wine(const std::string& program,
                                           const std::vector<std::string>& args) {
  std::vector<std::string> argv = {wine_run(), wine_prefix(), program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The environment variable that marks what one test started under wine,
// and its value for this test program.
inline constexpr const char* kRunMarkerName = "QUENLAR_E2E_RUN";
inline std::string run_marker() { return "wine-e2e-" + std::to_string(::getpid()); }

// Whether the process carries this test's marker in its environment: every
// program the test starts under wine does, and so does every program those
// start (wine passes the environment on), but never another test's.
inline bool carries_run_marker(pid_t pid) {
  const std::string entry = std::string(kRunMarkerName) + "=" + run_marker();
  const std::string environ_text = proc_file(pid, "environ");
  std::size_t at = 0;
  while (at < environ_text.size()) {
    const std::size_t end = environ_text.find('\0', at);
    if (environ_text.compare(at, end - at, entry) == 0) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

// The unix processes of the test's own programs (quenlar.exe, the test
// console) that carry this test's marker. wine's server and services carry
// it too when a marked program started them: those are left alone.
inline std::vector<pid_t> marked_processes() {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& dir : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = dir.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid() || !proc_file(pid, "comm").starts_with("quenlar")) continue;
    if (carries_run_marker(pid)) found.push_back(pid);
  }
  return found;
}

// Ends every process of this test under wine when it leaves, whatever
// group it runs in (a detached session's, its shell's).
struct StopMarkedOnLeave {
  StopMarkedOnLeave() = default;
  StopMarkedOnLeave(const StopMarkedOnLeave&) = delete;
  StopMarkedOnLeave& operator=(const StopMarkedOnLeave&) = delete;
  ~StopMarkedOnLeave() {
    for (const pid_t pid : marked_processes()) ::kill(pid, SIGKILL);
  }
};

// wine's own programs, which a program of the prefix starts when it needs
// them (the console host starts the desktop's, explorer.exe) in its own
// process group, and which every program of the prefix shares.
inline bool is_wine_service(const std::string& name) {
  for (const char* service : {"explorer.exe", "services.exe", "winedevice.exe", "plugplay.exe",
                              "svchost.exe", "rpcss.exe", "wineserver", "wineserver64"}) {
    if (name == service) return true;
  }
  return false;
}

// Kills every process of the group but wine's own programs: a server's and
// what it leaves behind, such as a pseudo console's shell. Only those that
// carry this test's marker: once every process of the group has ended, its
// number may already be another test's new group (process ids come round
// again quickly when wine starts many).
inline void end_group_but_wine_services(pid_t group) {
  std::error_code error;
  for (const auto& dir : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = dir.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    // The name between the parentheses, then the state, the parent and the
    // process group.
    const std::string stat = proc_file(pid, "stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    pid_t process_group = 0;
    if (!(fields >> state >> parent >> process_group) || process_group != group) continue;
    if (!is_wine_service(stat.substr(open + 1, close - open - 1)) && carries_run_marker(pid)) {
      ::kill(pid, SIGKILL);
    }
  }
}

// The options a Windows program of a test starts with: the environment
// changed so and marked, in a process group of its own.
inline SpawnOptions wine_options(EnvChanges env) {
  env[kRunMarkerName] = run_marker();
  SpawnOptions options;
  options.env = std::move(env);
  options.own_process_group = true;
  return options;
}

// Starts the program (quenlar.exe, or a copy of it) with the arguments
// under wine and reads its announcement; wine's start takes longer than a
// Linux program's.
inline RunningServer start_wine_announced(const std::vector<std::string>& args, EnvChanges env,
                                          const std::string& binary = windows_binary()) {
  RunningServer server =
      start_announced_program(under_wine(binary, args), wine_options(std::move(env)), 30s);
  if (server.process.pid > 0) {
    server.end_leftovers = [group = server.process.pid] { end_group_but_wine_services(group); };
  }
  return server;
}

// Starts `quenlar.exe --foreground -p 0 -b 127.0.0.1 [-- command...]`.
inline RunningServer start_wine_server(const std::vector<std::string>& command = {},
                                       EnvChanges env = {}) {
  return start_wine_announced(foreground_arguments(command), std::move(env));
}

// The test console program by its Windows path, with the arguments.
inline std::vector<std::string> console_command(const std::vector<std::string>& args = {}) {
  std::vector<std::string> command = {windows_path(test_console())};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Runs a Windows program under wine to its end (a registry change, say).
inline Finished run_under_wine(const std::string& program, const std::vector<std::string>& args) {
  return finish(spawn_program(under_wine(program, args), wine_options({})), 60s);
}

}  // namespace quenlar::e2e
