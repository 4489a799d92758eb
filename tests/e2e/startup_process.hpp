#pragma once
// Running the real quenlar binary from a test: its path comes from
// QUENLAR_BINARY; output is read with deadlines so no test can hang.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/unique_fd.hpp"
#include "src/common/version.hpp"

extern char** environ;

namespace quenlar::e2e {

using namespace std::chrono_literals;

// The first executable file of that name on PATH; none when there is none.
inline std::optional<std::string> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The first line a launching or foreground run writes on standard error.
inline const std::string kBanner =
    std::string(kNameAndVersion) + " (serves in place of vivo-server)\n";

inline std::string binary_path() {
  const char* path = std::getenv("QUENLAR_BINARY");
  return path != nullptr ? path : "quenlar";
}

// Environment changes for the child: a value sets the variable, none removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct Process {
  pid_t pid = -1;
  UniqueFd out;  // read ends of the child's standard output and error
  UniqueFd err;
};

struct SpawnOptions {
  EnvChanges env;
  // When set, the child's standard output goes here instead of a pipe.
  int stdout_fd = -1;
  // The child leads a process group of its own, so that it and whatever it
  // leaves behind can be ended together.
  bool own_process_group = false;
};

// Starts the program (argv[0] is its path) with standard input from the
// null device and standard output and error on pipes (or as the options say).
inline Process spawn_program(std::vector<std::string> argv_strings,
                             const SpawnOptions& options = {}) {
  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto name = text.substr(0, text.find('='));
    if (options.env.count(name) == 0) env_strings.push_back(text);
  }
  for (const auto& [name, value] : options.env) {
    if (value) env_strings.push_back(name + "=" + *value);
  }

  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (options.stdout_fd < 0 && ::pipe2(out, O_CLOEXEC) != 0) return {};
  if (::pipe2(err, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, options.stdout_fd >= 0 ? options.stdout_fd : out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (auto& s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
  };
  auto argv = pointers(argv_strings);
  auto envp = pointers(env_strings);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.own_process_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  Process process;
  const int rc = posix_spawn(&process.pid, argv_strings[0].c_str(), &actions, &attributes,
                             argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (options.stdout_fd < 0) {
    ::close(out[1]);
    process.out.reset(out[0]);
  }
  ::close(err[1]);
  process.err.reset(err[0]);
  if (rc != 0) process.pid = -1;
  return process;
}

inline Process spawn_quenlar(const std::vector<std::string>& args, const SpawnOptions& options = {}) {
  std::vector<std::string> argv = {binary_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn_program(std::move(argv), options);
}

// The binary run by a shell that first applies the redirections (such as
// "<&- >&-" to close descriptors), so it starts with them as given.
inline Process spawn_quenlar_redirected(const std::string& redirections,
                                        const std::vector<std::string>& args,
                                        const SpawnOptions& options = {}) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirections,
                                   binary_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn_program(std::move(argv), options);
}

// Reads until end of file; none when the deadline passes first (what was
// read so far is in `text`).
inline bool read_to_end(int fd, std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// Reads until the text holds a line feed, or the deadline passes.
inline std::string read_line(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string text;
  char c = 0;
  while (text.empty() || text.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    if (::read(fd, &c, 1) != 1) break;
    text += c;
  }
  return text;
}

// The exit status (128 + n for a signal), or none when the process has not
// ended by the deadline.
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  // Checked at least once, so a zero time-out asks whether it has ended.
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 5);  // short pause between checks of the child's state
  }
}

// Whether the condition came true before the deadline; it is looked at
// every few milliseconds, and at least once.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 5);  // short pause between looks
  }
  return true;
}

// A pipe whose buffer is already full: a blocking write to it waits for a
// reader that never comes.
struct FullPipe {
  UniqueFd read;
  UniqueFd write;

  FullPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    read.reset(ends[0]);
    write.reset(ends[1]);
    const int flags = ::fcntl(write.get(), F_GETFL);
    ::fcntl(write.get(), F_SETFL, flags | O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(write.get(), filler.data(), filler.size()) > 0) {
    }
    // Blocking again, as the child will get it (the flag is the pipe end's,
    // shared with the child).
    ::fcntl(write.get(), F_SETFL, flags);
  }
};

// Kills the process and collects it when the test leaves, unless it has
// ended by then, so no process outlives a failed check.
struct StopOnLeave {
  pid_t pid;
  explicit StopOnLeave(pid_t id) : pid(id) {}
  StopOnLeave(const StopOnLeave&) = delete;
  StopOnLeave& operator=(const StopOnLeave&) = delete;
  ~StopOnLeave() {
    // Only a child not yet collected is killed: a collected one's pid may
    // already belong to another process.
    if (::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

struct Finished {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Runs the started process to its end with both outputs collected.
inline Finished finish(Process process, std::chrono::milliseconds timeout = 20s) {
  Finished finished;
  if (process.pid < 0) return finished;
  if (process.out) read_to_end(process.out.get(), finished.out, timeout);
  read_to_end(process.err.get(), finished.err, timeout);
  finished.status = wait_exit(process.pid, timeout);
  if (!finished.status) {
    ::kill(process.pid, SIGKILL);
    ::waitpid(process.pid, nullptr, 0);
  }
  return finished;
}

// Runs the program (argv[0] is its path) to its end with both outputs
// collected.
inline Finished run_program(std::vector<std::string> argv, const SpawnOptions& options = {},
                            std::chrono::milliseconds timeout = 20s) {
  return finish(spawn_program(std::move(argv), options), timeout);
}

// Runs the binary to its end with both outputs collected.
inline Finished run_quenlar(const std::vector<std::string>& args, const SpawnOptions& options = {},
                            std::chrono::milliseconds timeout = 20s) {
  return finish(spawn_quenlar(args, options), timeout);
}

// Targets of the process's descriptors 0 to 2.
inline std::vector<std::string> standard_targets(pid_t pid) {
  std::vector<std::string> targets;
  for (int fd = 0; fd <= 2; ++fd) {
    char target[256] = {};
    const auto link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    targets.push_back(length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "");
  }
  return targets;
}

}  // namespace quenlar::e2e
