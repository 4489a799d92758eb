// The launcher on POSIX: posix_spawn into a session of its own.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "src/detach/launcher.hpp"
#include "src/detach/posix_kept_stderr.hpp"

namespace quenlar {
namespace {

// Owns both ends, so the ends that are not moved out close with the Pipe.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Both ends close-on-exec and above the standard descriptors, so the spawn's
// dup2 onto 1 and 2 never meets an end that already sits there.
Result<Pipe> make_pipe() {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(Error::last_os_error());
  Pipe pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
  // pipe2 takes the lowest free descriptors, which can be 0 to 2 when the launching process has
  // one of those closed. Such an end is copied to the first free descriptor above 2, and reset
  // puts the copy in its place.
  for (UniqueFd* end : {&pipe.read, &pipe.write}) {
    if (end->get() > STDERR_FILENO) continue;
    const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return fail(Error::last_os_error());
    end->reset(moved);
  }
  return pipe;
}

// The pointers point into `strings` and stay valid only while those strings live unchanged. The
// trailing null ends the list as posix_spawn requires, and the const_cast fits its char*
// parameters.
std::vector<char*> to_c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const auto& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Pairs each init with its destroy, so every early return from start releases the file actions and
// the attributes.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

// Retries waitpid after EINTR. Returns 0 once the child is reaped, otherwise the errno of the call
// that failed.
int wait_for(ProcessId id, int& status) {
  const auto pid = static_cast<pid_t>(id);
  while (true) {
    if (::waitpid(pid, &status, 0) == pid) return 0;
    if (errno != EINTR) return errno;
  }
}

class PosixLauncher final : public ProcessLauncher {
 public:
  std::expected<StartedProcess, StartFailure> start(const DetachedCommand& command,
                                                    bool /*breakaway: no jobs here*/) override {
    auto out = make_pipe();
    if (!out) return std::unexpected(StartFailure{false, out.error()});
    auto err = make_pipe();
    if (!err) return std::unexpected(StartFailure{false, err.error()});

    SpawnSetup setup;
    // The caller's standard error is copied first, while the child's 2 still
    // is that.
    int rc = 0;
    if (command.pass_stderr) {
      rc = posix_spawn_file_actions_adddup2(&setup.actions_, STDERR_FILENO, kKeptStderrFd);
    }
    if (rc == 0) {
      rc = posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    // A dup2 copy does not carry close-on-exec, so the child keeps 1 and 2, while the pipe's own
    // ends close at exec.
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions_, out->write.get(), 1);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions_, err->write.get(), 2);
    if (rc == 0) {
      // Closes every descriptor from 3 up, or from 4 when the kept standard error sits at 3. With
      // -v, for example, the child holds only 0, 1, 2 and 3.
      rc = posix_spawn_file_actions_addclosefrom_np(
          &setup.actions_, command.pass_stderr ? kKeptStderrFd + 1 : kKeptStderrFd);
    }
    // The child runs in a new session, apart from the launching process's terminal and process
    // group.
    if (rc == 0) rc = posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETSID);
    // A failed setup step stops here with its error number, before any process exists.
    if (rc != 0) return std::unexpected(StartFailure{false, Error::from_errno(rc)});

    auto argv = to_c_strings(command.arguments);
    auto envp = to_c_strings(command.environment);
    pid_t pid = -1;
    rc = posix_spawn(&pid, command.program.c_str(), &setup.actions_, &setup.attributes_,
                     argv.data(), envp.data());
    if (rc != 0) return std::unexpected(StartFailure{false, Error::from_errno(rc)});
    // Only the read ends go back. The write ends close when `out` and `err` go out of scope, so a
    // reader sees end of file once the child side has closed its copies.
    return StartedProcess{static_cast<ProcessId>(pid), std::move(out->read), std::move(err->read)};
  }

  // POSIX has no jobs, so the answer is always false.
  std::optional<bool> in_job(ProcessId /*pid*/) override { return false; }

  // The process is our own child and not yet waited for, so its pid cannot
  // have been reused by another process.
  void terminate(ProcessId pid) override {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // Reaping after the kill leaves no zombie.
    int status = 0;
    wait_for(pid, status);
  }

  Result<int> wait_exit_code(ProcessId pid) override {
    int status = 0;
    if (const int error = wait_for(pid, status); error != 0) {
      return fail(Error::from_errno(error));
    }
    // A child ended by SIGKILL (9), for example, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }
};

}  // namespace

// Each call returns a new PosixLauncher, which holds no state.
std::unique_ptr<ProcessLauncher> make_process_launcher() {
  return std::make_unique<PosixLauncher>();
}

}  // namespace quenlar
