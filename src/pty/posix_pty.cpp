// The POSIX backend of the Pty: a pseudo terminal from posix_openpt, the
// shell started by fork and execve, and three threads that move bytes and
// watch the shell.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "src/pty/output_queue.hpp"
#include "src/pty/posix_child.hpp"
#include "src/pty/pty.hpp"
#include "src/pty/pty_input.hpp"
#include "src/pty/pty_thread.hpp"
#include "src/pty/shell_command.hpp"
#include "src/pty/shell_environment.hpp"

namespace quenlar {
namespace {

// Output read after the shell exited: a background process that keeps writing
// to the terminal cannot keep the session's output open.
constexpr std::size_t kExitDrainMax = 1 << 20;

Result<UniqueFd> duplicate(int fd) {
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  if (!copy) return fail(Error::last_os_error());
  return copy;
}

Result<UniqueFd> make_eventfd() {
  UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd) return fail(Error::last_os_error());
  return fd;
}

bool is_set(int eventfd) {
  pollfd probe{eventfd, POLLIN, 0};
  return ::poll(&probe, 1, 0) > 0;
}

class PosixPty final : public Pty {
 public:
  static Result<std::unique_ptr<Pty>> start(std::uint16_t cols, std::uint16_t rows,
                                            const std::optional<std::vector<std::string>>& command,
                                            const EnvPairs& extra_env);
  ~PosixPty() override;

  void write_input(std::string_view bytes) override { input_.write_input(bytes); }
  bool write_reply(std::string_view bytes) override { return input_.write_reply(bytes); }
  void resize(std::uint16_t cols, std::uint16_t rows) override;
  void kill_child() override;
  NativeHandle output_wait_handle() const override { return output_rx_->ready_handle(); }
  PtyOutput take_output() override { return output_rx_->take(); }
  UniqueFd duplicate_master() const override;

 private:
  PosixPty() = default;

  // Waits until `fd` is ready for `events`; false when the Pty is going away.
  bool wait_ready(int fd, short events) const;
  bool write_everything(std::string_view bytes) const;
  void pty_reader_loop();
  void child_wait_loop();

  UniqueFd stop_;    // eventfd: readable once the Pty goes away
  UniqueFd exited_;  // eventfd: readable once the shell has exited and was reaped
  mutable std::mutex master_mutex_;
  UniqueFd master_;  // resizing, duplicates; emptied by the child-wait thread at the shell's exit
  UniqueFd reader_fd_;
  UniqueFd writer_fd_;
  std::unique_ptr<OutputQueue> output_rx_;
  PtyInput input_;
  // The shell's process, to terminate and to wait for. Until the start has
  // succeeded, dropping it kills and reaps the shell; declared before the
  // threads, so they are joined before it goes.
  std::optional<ChildProcess> killer_;
  std::thread reader_;
  std::thread writer_;
  std::thread child_wait_;
};

Result<std::unique_ptr<Pty>> PosixPty::start(std::uint16_t cols, std::uint16_t rows,
                                             const std::optional<std::vector<std::string>>& command,
                                             const EnvPairs& extra_env) {
  std::unique_ptr<PosixPty> pty(new PosixPty());

  auto pair = open_pty_pair(cols, rows);
  if (!pair) return fail(std::move(pair.error()).context("openpty"));
  // Shared by every copy of the master: the threads wait in poll(2), so a
  // stuck shell never holds them past the Pty's end.
  const int flags = ::fcntl(pair->master.get(), F_GETFL);
  if (flags < 0 || ::fcntl(pair->master.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return fail(Error::last_os_error().context("openpty"));
  }

  const EnvPairs env = shell_environment(base_environment(), extra_env);
  const ShellCommand shell = command_to_start(command, env);

  {
    auto reader_fd = duplicate(pair->master.get());
    auto output = OutputQueue::make(kPtyOutputQueueCapacity);
    auto stop = make_eventfd();
    auto exited = make_eventfd();
    if (const Error* error = first_error(reader_fd, output, stop, exited)) {
      return fail(Error(*error).context("pty reader"));
    }
    pty->reader_fd_ = std::move(*reader_fd);
    pty->output_rx_ = std::move(*output);
    pty->stop_ = std::move(*stop);
    pty->exited_ = std::move(*exited);
  }
  auto reader = start_pty_thread([raw = pty.get()] { raw->pty_reader_loop(); });
  if (!reader) return fail(std::move(reader.error()).context("pty reader"));
  pty->reader_ = std::move(*reader);

  auto program = find_program(shell.program, env);
  if (!program) return fail(std::move(program.error()).context("spawn shell"));
  ChildPlan plan{std::move(*program), shell.argv, format_environ(env), start_directory(env)};
  auto child = ChildProcess::start(plan, pair->slave.get());
  if (!child) return fail(std::move(child.error()).context("spawn shell"));
  pty->killer_.emplace(std::move(*child));
  pair->slave.reset();  // the shell holds it now

  auto writer_fd = duplicate(pair->master.get());
  if (!writer_fd) return fail(std::move(writer_fd.error()).context("pty writer"));
  pty->writer_fd_ = std::move(*writer_fd);
  pty->master_ = std::move(pair->master);

  auto child_wait = start_pty_thread([raw = pty.get()] { raw->child_wait_loop(); });
  if (!child_wait) return fail(std::move(child_wait.error()).context("spawn shell"));
  pty->child_wait_ = std::move(*child_wait);
  auto writer = start_pty_thread([raw = pty.get()] {
    raw->input_.run_writer([raw](std::string_view bytes) { return raw->write_everything(bytes); });
  });
  if (!writer) return fail(std::move(writer.error()).context("pty writer"));
  pty->writer_ = std::move(*writer);

  pty->killer_->disarm();  // the child-wait thread reaps it from now on
  return std::unique_ptr<Pty>(std::move(pty));
}

PosixPty::~PosixPty() {
  if (stop_) ::eventfd_write(stop_.get(), 1);
  if (output_rx_) output_rx_->stop();
  input_.close();
  for (std::thread* thread : {&reader_, &writer_, &child_wait_}) {
    if (thread->joinable()) thread->join();
  }
}

void PosixPty::resize(std::uint16_t cols, std::uint16_t rows) {
  std::lock_guard lock(master_mutex_);
  if (!master_) return;
  winsize size{};
  size.ws_col = cols;
  size.ws_row = rows;
  ::ioctl(master_.get(), TIOCSWINSZ, &size);
}

UniqueFd PosixPty::duplicate_master() const {
  std::lock_guard lock(master_mutex_);
  if (!master_) return {};
  auto copy = duplicate(master_.get());
  return copy ? std::move(*copy) : UniqueFd();
}

void PosixPty::kill_child() {
  if (killer_) killer_->kill();
}

bool PosixPty::wait_ready(int fd, short events) const {
  pollfd fds[2] = {{fd, events, 0}, {stop_.get(), POLLIN, 0}};
  while (true) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

bool PosixPty::write_everything(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = ::write(writer_fd_.get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written == 0 || errno == EAGAIN) {
      if (!wait_ready(writer_fd_.get(), POLLOUT)) return false;
    } else {
      return false;
    }
  }
  return true;
}

void PosixPty::pty_reader_loop() {
  std::string buffer(kPtyChunkMax, '\0');
  bool draining = false;  // the shell has exited: read what is left, then end
  std::size_t drained = 0;
  pollfd fds[3] = {
      {reader_fd_.get(), POLLIN, 0}, {exited_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
  while (true) {
    if (!draining) {
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[2].revents != 0) break;
      draining = fds[1].revents != 0;
      if (!draining && fds[0].revents == 0) continue;
    } else if (is_set(stop_.get())) {
      break;
    }
    const ssize_t got = ::read(reader_fd_.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) {
      if (draining) break;  // nothing more was written before the exit
      continue;
    }
    if (got <= 0) break;  // EIO: every slave descriptor has closed
    const auto length = static_cast<std::size_t>(got);
    if (!output_rx_->push(buffer.substr(0, length))) break;
    if (draining && (drained += length) >= kExitDrainMax) break;
  }
  output_rx_->close();
}

void PosixPty::child_wait_loop() {
  if (!wait_ready(killer_->pidfd(), POLLIN)) {
    killer_->reap(WNOHANG);  // the Pty goes away first; the shell is not waited for
    return;
  }
  killer_->reap();  // its status is of no use
  {
    std::lock_guard lock(master_mutex_);
    master_.reset();
  }
  ::eventfd_write(exited_.get(), 1);
}

}  // namespace

Result<std::unique_ptr<Pty>> Pty::spawn(std::uint16_t cols, std::uint16_t rows,
                                        const std::optional<std::vector<std::string>>& command,
                                        const EnvPairs& extra_env) {
  return PosixPty::start(cols, rows, command, extra_env);
}

}  // namespace quenlar
