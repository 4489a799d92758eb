#include "src/pty/posix_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace quenlar {
namespace {

// Moves a descriptor above the standard ones, so the child's dup2 onto 0-2
// never meets it there.
Result<void> lift_above_standard(UniqueFd& fd) {
  if (fd.get() > STDERR_FILENO) return {};
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return fail(Error::last_os_error());
  fd.reset(moved);
  return {};
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const auto& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// The C library refuses to change the few signal numbers it keeps for its own
// threads, but an "ignored" disposition on one of them survives exec and would
// reach the shell. The kernel call itself takes them.
void reset_reserved_signal(int sig) {
#if defined(__linux__) && defined(SYS_rt_sigaction)
  struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
  } default_action{SIG_DFL, 0, nullptr, 0};
  ::syscall(SYS_rt_sigaction, sig, &default_action, nullptr, sizeof default_action.mask);
#else
  (void)sig;
#endif
}

[[noreturn]] void report_and_exit(int report, int error) {
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// The child between fork and exec: only async-signal-safe calls, nothing that
// allocates. A failure is sent to the parent as its errno through `report`,
// which closes by itself when execve succeeds.
[[noreturn]] void run_child(const char* program, char* const* argv, char* const* envp,
                            const char* directory, int slave, int report) {
  auto give_up = [report](int error) { report_and_exit(report, error); };

  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    if (::sigaction(sig, &default_action, nullptr) != 0) reset_reserved_signal(sig);
  }
  sigset_t none;
  sigemptyset(&none);
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) give_up(errno);

  if (::setsid() < 0) give_up(errno);
  if (::ioctl(slave, TIOCSCTTY, 0) < 0) give_up(errno);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::dup2(slave, fd) < 0) give_up(errno);
  }
  // Everything above the standard descriptors goes, except the report pipe,
  // which is close-on-exec.
  const auto report_fd = static_cast<unsigned>(report);
  if (report_fd > STDERR_FILENO + 1 && ::close_range(STDERR_FILENO + 1, report_fd - 1, 0) != 0) {
    give_up(errno);
  }
  if (::close_range(report_fd + 1, ~0U, 0) != 0) give_up(errno);

  // A start directory that cannot be entered leaves the shell where we are,
  // so a failure is not an error here.
  if (directory != nullptr && ::chdir(directory) != 0) errno = 0;
  ::execve(program, argv, envp);
  report_and_exit(report, errno);
}

// For a child that no one has waited for yet, so its pid is still its own.
void wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<PtyPair> open_pty_pair(std::uint16_t cols, std::uint16_t rows) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) return fail(Error::last_os_error());
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return fail(Error::last_os_error());
  }
  char name[PATH_MAX];
  if (const int error = ::ptsname_r(master.get(), name, sizeof name); error != 0) {
    return fail(Error::from_errno(error));
  }
  UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) return fail(Error::last_os_error());

  termios modes{};
  if (::tcgetattr(slave.get(), &modes) != 0) return fail(Error::last_os_error());
  modes.c_iflag |= IUTF8;
  if (::tcsetattr(slave.get(), TCSANOW, &modes) != 0) return fail(Error::last_os_error());

  winsize size{};
  size.ws_col = cols;
  size.ws_row = rows;
  if (::ioctl(master.get(), TIOCSWINSZ, &size) != 0) return fail(Error::last_os_error());
  return PtyPair{std::move(master), std::move(slave)};
}

Result<ChildProcess> ChildProcess::start(const ChildPlan& plan, int slave) {
  UniqueFd child_slave(::fcntl(slave, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  if (!child_slave) return fail(Error::last_os_error());

  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(Error::last_os_error());
  UniqueFd report_read(ends[0]);
  UniqueFd report_write(ends[1]);
  if (auto lifted = lift_above_standard(report_write); !lifted) return fail(lifted.error());

  // Everything the child touches is made before fork.
  auto argv = c_strings(plan.argv);
  auto envp = c_strings(plan.envp);
  const char* directory = plan.directory ? plan.directory->c_str() : nullptr;

  const pid_t pid = ::fork();
  if (pid < 0) return fail(Error::last_os_error());
  if (pid == 0) {
    run_child(plan.program.c_str(), argv.data(), envp.data(), directory, child_slave.get(),
              report_write.get());
  }
  report_write.reset();

  int child_error = 0;
  ssize_t got = 0;
  while ((got = ::read(report_read.get(), &child_error, sizeof child_error)) < 0 &&
         errno == EINTR) {
  }
  if (got > 0) {  // the child ended with _exit
    wait_for(pid);
    return fail(Error::from_errno(got == sizeof child_error ? child_error : EIO));
  }
  // The pipe closed on exec: the program runs. It stays unreaped until we
  // wait for it, so the pid still names it here.
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) {
    const Error error = Error::last_os_error();
    ::kill(pid, SIGKILL);
    wait_for(pid);
    return fail(error);
  }
  return ChildProcess(pid, std::move(pidfd));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      armed_(std::exchange(other.armed_, false)) {}

ChildProcess::~ChildProcess() {
  if (!armed_ || !pidfd_) return;
  kill();
  reap();
}

void ChildProcess::kill() const {
  if (pidfd_) ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
}

void ChildProcess::reap(int options) const {
  siginfo_t info{};
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info,
                  WEXITED | options) != 0 &&
         errno == EINTR) {
  }
}

}  // namespace quenlar
