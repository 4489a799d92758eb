#include "src/main/main.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include "src/common/handle_io.hpp"
#include "src/common/sockets.hpp"
#include "src/common/standard_handles.hpp"
#include "src/common/version.hpp"
#include "src/detach/kept_stderr.hpp"
#include "src/detach/launcher.hpp"
#include "src/detach/run_detached.hpp"
#include "src/main/announcement.hpp"
#include "src/main/control_hooks.hpp"
#include "src/main/environment.hpp"
#include "src/main/environment_settings.hpp"
#include "src/main/motd.hpp"
#include "src/main/options.hpp"
#include "src/main/session_key.hpp"
#include "src/main/standard_handle_setup.hpp"
#include "src/main/start_signals.hpp"
#include "src/main/startup.hpp"
#include "src/main/udp_bind.hpp"
#include "src/main/usage.hpp"
#include "src/server/session_entry.hpp"

namespace quenlar {
namespace {

constexpr int kErrorStatus = 1;

void write_stderr(std::string_view text) { (void)write_all(standard_error(), text); }

void write_warnings(const WarningList& warnings) {
  for (const auto& warning : warnings) write_stderr("quenlar: " + warning + "\n");
}

// The parser's early endings: help and errors end the process here, the
// version request gives none. Returns the options otherwise.
std::optional<Options> handle_outcome(ParseOutcome outcome) {
  if (std::holds_alternative<HelpRequest>(outcome)) usage_exit(0);
  if (std::holds_alternative<VersionRequest>(outcome)) {
    (void)write_all(standard_output(), std::string(kNameAndVersion) + "\n");
    return std::nullopt;
  }
  if (const auto* error = std::get_if<CommandLineError>(&outcome)) {
    std::string text = "quenlar: " + error->message;
    if (error->cause) text += ": " + *error->cause;
    write_stderr(text + "\n");
    usage_exit(kErrorStatus);
  }
  return std::move(std::get<Options>(outcome));
}

// Everything a session-serving process does after the role is settled.
Result<void> serve(const Options& options, bool session_process,
                   std::optional<UniqueHandle> kept_stderr) {
  end_start_up_on_signals();
  // Before any socket call, the address checks of the settings included.
  if (auto started = start_sockets(); !started) {
    return fail(std::move(started.error()).context("udp socket"));
  }
  for (const auto& argument : options.ignored_args) {
    write_stderr("quenlar: ignoring unknown argument: " + argument + "\n");
  }
  std::string bind = options.bind;
  if (options.bind_from_ssh) {
    if (auto local = bind_address_from_ssh(read_process_env("SSH_CONNECTION"))) {
      bind = std::move(*local);
    } else {
      write_stderr(ssh_fallback_warning(options.bind));
    }
  }
  WarningList color_warnings;
  const QueryColors colors = read_query_colors(color_warnings, read_process_env);
  write_warnings(color_warnings);
  WarningList scrollback_warnings;
  const ScrollbackSettings scrollback =
      read_scrollback_settings(scrollback_warnings, read_process_env);
  write_warnings(scrollback_warnings);

  auto bound = bind_udp_socket(bind, options.port_low, options.port_high);
  if (!bound) return fail(bound.error());
  auto key = make_session_key();
  if (!key) return fail(key.error());
  // Listening before the announcement, so `list` finds the session as soon
  // as a wrapper has its port.
  std::unique_ptr<SessionControl> control = open_session_control(options);

  // Nobody can reach a session whose key was never delivered, so every
  // failure of the announcement ends the run, EBADF included.
  if (auto written = write_announcement(standard_output(), announcement_line(bound->port, *key));
      !written) {
    return fail(std::move(written.error()).context("writing VIVO CONNECT"));
  }
  hold_session_signals();
  if (session_process && !options.foreground) {
    if (auto released = release_standard_handles(std::move(kept_stderr)); !released) {
      return released;
    }
  }

  SessionInputs inputs;
  inputs.socket = std::move(bound->socket);
  inputs.key = std::move(*key);
  inputs.command = options.command;
  inputs.env = shell_extra_environment(options);
  inputs.motd = read_message_of_the_day(options.command.has_value(), read_process_env("HOME"));
  // The notice of the user's detached sessions goes after the message of the
  // day, so the shell's first output follows it.
  if (control && control->listening() && !options.command) {
    if (auto notice = user_detached_sessions_notice()) {
      inputs.motd = inputs.motd.value_or("") + *notice;
    }
  }
  inputs.control = std::move(control);
  inputs.scrollback = scrollback;
  inputs.colors = colors;
  inputs.foreground = options.foreground;

  const auto ended = run_session(std::move(inputs));
  if (!ended) return fail(ended.error());
  // Every end of a session is a normal end; threads of the session may still
  // exist, so the process ends at once.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

int run_main(std::vector<std::string> arguments) {
  // A process may be started with no arguments at all, not even its name.
  if (arguments.empty()) arguments.emplace_back("quenlar");
  // Looked at before anything makes a descriptor, so a closed one is still
  // seen as closed.
  const OpenStandardHandles found = look_at_standard_handles();
  if (auto filled = fill_closed_standard_handles(found); !filled) {
    write_stderr(format_long_report(filled.error()));
    return kErrorStatus;
  }
  ignore_broken_pipes();

  const bool session_process = take_marker(kDetachedChildVariable);
  take_marker("QUENLAR_FORCE_SPAWN_DETACH");
  // list, attach and kill; a session process is only ever started to serve.
  if (!session_process) {
    if (auto outcome = run_control_command(arguments)) {
      if (outcome->status) return *outcome->status;
      // No detached session to resume: a new one, as these words start it.
      arguments.resize(1);
      arguments.insert(arguments.end(), outcome->new_session_words.begin(),
                       outcome->new_session_words.end());
    }
  }
  const auto parsed = handle_outcome(
      parse_arguments(std::vector<std::string>(arguments.begin() + 1, arguments.end())));
  if (!parsed) return 0;
  const Options& options = *parsed;
  // Without standard output nobody could learn the port and the key: a
  // session would run unreachable.
  if (!found.output) {
    write_stderr(format_long_report(closed_output_error()));
    return kErrorStatus;
  }
  // -v: the launching process passed its standard error along; taken
  // before anything else makes a descriptor.
  std::optional<UniqueHandle> kept_stderr;
  if (session_process && !options.foreground && options.verbose > 0) {
    kept_stderr = claim_kept_stderr();
  }
  if (session_process) name_session_process();

  if (!session_process) {
    write_stderr(banner_line());
    if (!options.foreground) run_detached(arguments, options.verbose > 0);
  }
  if (auto served = serve(options, session_process, std::move(kept_stderr)); !served) {
    write_stderr(format_long_report(served.error()));
  }
  return kErrorStatus;
}

}  // namespace quenlar
