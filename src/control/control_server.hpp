#pragma once
// The session's side of its control socket, served from inside the session
// loop: every descriptor is non-blocking, so nothing a peer does (or fails to
// do) can hold the loop up. Each connection carries one request line and gets
// one reply line, then closes.
//
// Peers are checked by their credentials: a connection from another user,
// root included, is closed without a word. A peer that sends more than a
// request line, sends something that is not a request, or does not finish
// its line within a second gets one error line and is closed. At most eight
// connections are open at once; more wait in the listener's backlog.

#include <sys/types.h>

#include <cstddef>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/common/unique_fd.hpp"
#include "src/control/control_listener.hpp"
#include "src/control/control_protocol.hpp"
#include "src/server/clock.hpp"
#include "src/server/event_wait.hpp"

namespace quenlar {

// Connections served at once.
inline constexpr std::size_t kControlConnectionsMax = 8;
// Descriptors the session loop waits on for the control socket at most: the
// listener and the connections.
inline constexpr std::size_t kControlPollMax = kControlConnectionsMax + 1;
static_assert(kControlPollMax <= kControlWaitMax);
// How long a peer has to send its whole request line.
inline constexpr Micros kControlRequestTime = seconds(1);

// What the session does with a request of its own version.
class ControlResponder {
 public:
  virtual ~ControlResponder() = default;
  virtual ControlReply answer(const ControlRequest& request) = 0;
  // The reply went out whole: what it promised takes effect now (the key it
  // handed over, the end it agreed to). A reply that could not be sent
  // changes nothing.
  virtual void delivered(const ControlRequest& request) = 0;
};

class ControlServer {
 public:
  ControlServer(ControlListener listener, uid_t owner, pid_t pid)
      : listener_(std::move(listener)), owner_(owner), pid_(pid) {
    refresh_entries();
  }

  // The descriptors to wait on for reading: the listener while a
  // connection may still be accepted, and every open connection.
  std::span<const NativeHandle> wait_handles() const { return {entries_.data(), entry_count_}; }
  // When the oldest unfinished request runs out of time.
  std::optional<Instant> next_deadline() const;
  // Accepts, reads and answers whatever is ready, and closes connections
  // whose time ran out.
  void serve(Instant now, ControlResponder& responder);
  // Only the time-outs: connections whose time ran out get their error line
  // and are closed.
  void expire(Instant now);

  std::size_t open_connections() const { return connections_.size(); }

 private:
  struct Connection {
    UniqueFd fd;
    std::string received;
    Instant deadline = 0;
  };
  enum class Progress : std::uint8_t { Waiting, Done };

  void accept_ready(Instant now);
  Progress read_request(Connection& connection, ControlResponder& responder);
  void reply(const Connection& connection, const ControlReply& reply);
  void refresh_entries();

  ControlListener listener_;
  uid_t owner_;
  pid_t pid_;
  std::vector<Connection> connections_;
  std::array<NativeHandle, kControlPollMax> entries_{};
  std::size_t entry_count_ = 0;
};

}  // namespace quenlar
