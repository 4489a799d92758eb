#include "src/server/server.hpp"

#include "src/server/freed_memory.hpp"
#include "src/server/session_control.hpp"
#include "src/server/session_host.hpp"
#include "src/server/session_loop.hpp"
#include "src/server/shell_port.hpp"
#include "src/server/udp_socket.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/state.hpp"
#include "src/state/terminal.hpp"

namespace quenlar {

Result<ExitReason> serve_session(SessionConfig config) {
  map_large_blocks_alone();
  auto socket = UdpSocket::adopt(std::move(config.socket));
  if (!socket) return fail(std::move(socket.error()));
  auto session = Session::from_base64_key(config.key);
  if (!session) return fail(bad_key_error(session.error()));
  auto guard = session_from_key(config.key);
  if (!guard) return fail(std::move(guard.error()));

  Transport<State> transport(std::move(*session));
  transport.ensure_codecs();
  transport.set_server_pacing(true);
  transport.set_min_delay(0);
  Terminal terminal = Terminal::create(config.start_cols, config.start_rows, config.colors);
  terminal.set_scrollback(config.scrollback);
  const bool scrollback_active = config.scrollback.rows != 0 && config.scrollback.replay != 0;

  SteadyClock clock;
  const Instant start = clock.now();
  const DebugLog log = DebugLog::from_environment();
  ClientLink link{std::move(*guard), std::nullopt, start};
  // Declared after the terminal and the transport, so the shell's threads
  // are stopped first when the session is left; the control channel goes
  // before the shell.
  ShellPort shell(&log);
  const std::unique_ptr<SessionControl> control = std::move(config.control);
  if (control) control->begin(SessionStart{(*socket)->native(), config.command, config.env, log});
  SessionHost host(terminal, shell, transport, clock, config, control.get());
  HandleEvents events(config.signals, (*socket)->wait_handle(), control.get());
  SessionLoop<State, SessionHost> loop(
      SessionIo{**socket, clock, start, log}, link, transport, host, events,
      LoopSettings{config.network_timeout, config.signal_timeout, scrollback_active, start},
      config.sync_hold, config.replay_wait, control.get());
  const ExitReason reason = loop.run();
  // The client has seen the reason and the final exchange has run; the
  // process still must not end as if the session had been served.
  if (const auto& failure = host.start_failure()) {
    return fail(Error(*failure).context("cannot start the command"));
  }
  return reason;
}

Result<ExitReason> run_session(SessionInputs inputs) {
  return serve_session(make_session_config(std::move(inputs)));
}

}  // namespace quenlar
