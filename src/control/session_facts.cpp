/*
 * Gathers what the control socket reports about a session: bound_address and command_text fill the
 * facts fixed when the channel begins, and session_info joins them with the client link and the
 * terminal size of the moment into the SessionInfo that info replies carry.
 */
#include "src/control/session_facts.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include "src/common/version.hpp"
#include "src/pty/shell_command.hpp"
#include "src/pty/shell_environment.hpp"
#include "src/server/client_presence.hpp"

namespace quenlar {

std::optional<std::pair<std::string, std::uint16_t>> bound_address(NativeSocket fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // getsockname then getnameinfo with numeric flags, so no name lookup is made; either call
  // failing gives none.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return std::nullopt;
  }
  return std::pair<std::string, std::uint16_t>(host, static_cast<std::uint16_t>(std::stoul(service)));
}

std::string command_text(const std::optional<std::vector<std::string>>& command,
                         const std::vector<std::pair<std::string, std::string>>& env) {
  if (command && !command->empty()) {
    std::string text;
    // Words are joined by single spaces: {"vim", "a b"} gives "vim a b", so a space inside a word
    // cannot be told from one between words.
    for (const auto& word : *command) text += (text.empty() ? "" : " ") + word;
    return text;
  }
  // With no command or an empty one, the program of the shell that would start under the same
  // environment is shown instead.
  return command_to_start(command, shell_environment(base_environment(), env)).program;
}

SessionInfo session_info(const SessionFacts& facts, const ClientLink& link, std::uint16_t cols,
                         std::uint16_t rows, Instant now, std::time_t wall_now) {
  SessionInfo info;
  info.pid = facts.pid;
  info.version = std::string(kVersion);
  info.address = facts.address;
  info.port = facts.port;
  if (link.remote) {
    info.client = link.remote->to_text();
    // A last_fresh at or after now counts as zero seconds ago.
    const Micros ago = now > link.last_fresh ? now - link.last_fresh : 0;
    // The monotonic age becomes wall time in whole seconds, truncated: wall_now 1000 and an age of
    // 2.5 s give 998.
    info.last_heard = static_cast<std::int64_t>(wall_now) - static_cast<std::int64_t>(ago / seconds(1));
  }
  // detached comes from client_attached at now, not from whether a remote is known, so a session
  // with a known client can still be detached.
  info.detached = !client_attached(link, now);
  info.cols = cols;
  info.rows = rows;
  info.started = facts.started;
  info.command = facts.command;
  return info;
}

}  // namespace quenlar
