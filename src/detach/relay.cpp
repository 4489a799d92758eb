#include "src/detach/relay.hpp"

#include <optional>

#include "src/common/handle_io.hpp"
#include "src/detach/forward_lines.hpp"
#include "src/detach/interrupts.hpp"

namespace quenlar {
namespace {

constexpr int kFailureStatus = 1;

int report(const RelaySettings& settings, Error error) {
  (void)write_all(settings.stderr_handle, format_short_report(error));
  return kFailureStatus;
}

std::optional<std::string> job_note(ProcessLauncher& launcher, ProcessId pid,
                                    bool breakaway_refused) {
  const auto held = launcher.in_job(pid);
  if (!held || !*held) return std::nullopt;
  const std::string reason =
      breakaway_refused ? "the session stays in the SSH session's job (breakaway refused)"
                        : "the session is still in a job (breakaway accepted, yet a job holds it)";
  return "[quenlar: " + reason + "; this command may not return until the session ends]";
}

// A reader thread per pipe; it is never joined, so the launching process can
// exit while one still waits on a pipe. When the thread cannot be started,
// the pipe is closed with it and counts as ended. It never takes the
// interrupts: those belong to the thread that writes the announcement.
bool start_reader(const ChildOutputQueue::Sender& sender, UniqueHandle pipe, WrapLine wrap) {
  return start_detached_thread([sender, pipe = std::move(pipe), wrap]() mutable {
    forward_child_lines(sender, std::move(pipe), wrap);
  });
}

// Until the announcement is out nobody can reach the session process: when
// its write fails, or an interrupt ends the write's wait for room, the
// session process is stopped; a second interrupt meanwhile takes its usual
// action only after that.
Result<WaitedWrite> write_announcement_or_stop(ProcessLauncher& launcher, ProcessId pid,
                                               NativeHandle handle, std::string_view line) {
  auto written = write_ending_on_interrupt(handle, line);
  if (!written || *written == WaitedWrite::Interrupted) launcher.terminate(pid);
  return written;
}

// "10" for whole seconds, else with the fraction ("0.3").
std::string seconds_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000; fraction != 0) {
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

}  // namespace

int launch_and_relay(ProcessLauncher& launcher,
                     const std::function<DetachedCommand()>& make_command,
                     std::string_view program_path, const RelaySettings& settings) {
  const auto start_error = [&](Error cause) {
    return report(settings, std::move(cause).context("cannot start the session process " +
                                                     std::string(program_path)));
  };
  bool breakaway_refused = false;
  auto started = launcher.start(make_command(), /*breakaway=*/true);
  if (!started && started.error().refused) {
    breakaway_refused = true;
    started = launcher.start(make_command(), /*breakaway=*/false);
  }
  if (!started) return start_error(started.error().error);
  const ProcessId pid = started->pid;
  const std::string pid_text = std::to_string(pid);
  const auto note = job_note(launcher, pid, breakaway_refused);

  auto receiver = ChildOutputQueue::make();
  int readers_running = 0;
  if (start_reader(receiver.sender(), std::move(started->stdout_pipe), ChildOutput::from_stdout)) {
    ++readers_running;
  }
  if (start_reader(receiver.sender(), std::move(started->stderr_pipe), ChildOutput::from_stderr)) {
    ++readers_running;
  }

  const auto deadline = std::chrono::steady_clock::now() + settings.deadline;
  std::optional<std::string> announcement;
  bool deadline_reached = false;
  while (readers_running > 0) {
    auto message = receiver.receive_until(deadline);
    if (!message) {
      deadline_reached = true;
      break;
    }
    switch (message->kind) {
      case ChildOutput::Kind::Stdout:
        if (!announcement && message->line.starts_with(kAnnouncementPrefix)) {
          announcement = std::move(message->line);
        }
        break;
      case ChildOutput::Kind::Stderr:
        (void)write_all(settings.stderr_handle, message->line);
        break;
      case ChildOutput::Kind::Finished:
        --readers_running;
        break;
    }
  }

  if (announcement) {
    const auto written =
        write_announcement_or_stop(launcher, pid, settings.stdout_handle, *announcement);
    if (!written) {
      return report(settings, Error(written.error()).context("writing VIVO CONNECT"));
    }
    if (*written == WaitedWrite::Interrupted) return kFailureStatus;
    std::string notice = "[quenlar detached, pid = " + pid_text + "]\n";
    if (note) notice += *note + "\n";
    (void)write_all(settings.stderr_handle, notice);
    return 0;
  }
  if (deadline_reached) {
    launcher.terminate(pid);
    (void)write_all(settings.stderr_handle, "quenlar: the session process (pid " + pid_text +
                                            ") reported no port within " +
                                            seconds_text(settings.deadline) + " s; stopped it\n");
    return kFailureStatus;
  }
  const auto code = launcher.wait_exit_code(pid);
  if (!code) {
    return report(settings, Error(code.error()).context("waiting for the session process"));
  }
  // A session process that ended without announcing never passes for success.
  return *code == 0 ? kFailureStatus : *code;
}

}  // namespace quenlar
