// The control socket and its commands on POSIX (src/control).
#include <unistd.h>

#include <chrono>

#include "src/common/handle_io.hpp"
#include "src/common/standard_handles.hpp"
#include "src/control/commands.hpp"
#include "src/control/control_listener.hpp"
#include "src/control/detached_notice.hpp"
#include "src/control/runtime_dir.hpp"
#include "src/control/session_channel.hpp"
#include "src/control/session_listing.hpp"
#include "src/control/start_options.hpp"
#include "src/main/control_hooks.hpp"

namespace quenlar {
namespace {

// How long a new session waits for its other sessions' answers for the
// notice; one that does not answer in time is left out of it.
constexpr std::chrono::milliseconds kNoticeAnswerTime{500};

}  // namespace

// Gives nullopt when there is no second word or it names no subcommand, so the caller treats the
// run as something other than a control command. Only attach hands back words, for a new session
// it may start.
std::optional<ControlCommandOutcome> run_control_command(const std::vector<std::string>& arguments) {
  if (arguments.size() <= 1) return std::nullopt;
  const auto subcommand = subcommand_of(arguments[1]);
  if (!subcommand) return std::nullopt;
  // arguments[0] is the program and arguments[1] the subcommand; the words after them go to the
  // subcommand.
  const std::vector<std::string> words(arguments.begin() + 2, arguments.end());
  switch (*subcommand) {
    case Subcommand::List:
      return ControlCommandOutcome{run_list(words), {}};
    case Subcommand::Kill:
      return ControlCommandOutcome{run_kill(words), {}};
    case Subcommand::Attach: {
      AttachOutcome attached = run_attach(words);
      return ControlCommandOutcome{attached.status, std::move(attached.new_session_words)};
    }
  }
  // Reached only by a value outside the enumerators.
  return std::nullopt;
}

// A listen failure is reported on standard error but does not end the run. The channel is made
// without a listener, and the session goes on.
std::unique_ptr<SessionControl> open_session_control(const Options& options) {
  std::optional<ControlListener> listener;
  if (auto listening = listen_for_control()) {
    listener = std::move(*listening);
  } else {
    (void)write_all(standard_error(),
                    "quenlar: the session cannot be listed, attached or ended by quenlar: " +
                        listening.error().chain_text() + "\n");
  }
  return std::make_unique<ControlChannel>(std::move(listener), start_options_of(options));
}

std::optional<std::string> user_detached_sessions_notice() {
  const auto folder = user_runtime_dir();
  if (!folder) return std::nullopt;
  // The process's own pid is passed along with the time limit; without a runtime folder there is
  // no notice.
  return detached_sessions_notice(list_sessions(*folder, ::getpid(), kNoticeAnswerTime).sessions);
}

}  // namespace quenlar
