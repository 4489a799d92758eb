#include "src/control/control_server.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "src/common/version.hpp"
#include "src/control/session_report.hpp"

namespace quenlar {
namespace {

// The peer's user, from the kernel's record of the connecting process.
std::optional<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return credentials.uid;
}

// Only the attach and kill requests must come from this very version: the
// facts of info are read by any version.
bool needs_same_version(ControlVerb verb) { return verb != ControlVerb::Info; }

}  // namespace

void ControlServer::refresh_entries() {
  entry_count_ = 0;
  if (connections_.size() < kControlConnectionsMax) entries_[entry_count_++] = listener_.fd();
  for (const auto& connection : connections_) entries_[entry_count_++] = connection.fd.get();
}

std::optional<Instant> ControlServer::next_deadline() const {
  std::optional<Instant> earliest;
  for (const auto& connection : connections_) {
    if (!earliest || connection.deadline < *earliest) earliest = connection.deadline;
  }
  return earliest;
}

void ControlServer::serve(Instant now, ControlResponder& responder) {
  accept_ready(now);
  std::erase_if(connections_, [&](Connection& connection) {
    return read_request(connection, responder) == Progress::Done;
  });
  expire(now);
}

void ControlServer::expire(Instant now) {
  std::erase_if(connections_, [&](const Connection& connection) {
    if (now < connection.deadline) return false;
    reply(connection, error_reply("timeout", pid_));
    return true;
  });
  refresh_entries();
}

void ControlServer::accept_ready(Instant now) {
  while (connections_.size() < kControlConnectionsMax) {
    UniqueFd fd(::accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) return;  // nothing waits (or the peer gave up): the next wake tries again
    if (peer_uid(fd.get()) != owner_) continue;  // closed without a word
    connections_.push_back(Connection{std::move(fd), {}, saturating_add(now, kControlRequestTime)});
  }
}

ControlServer::Progress ControlServer::read_request(Connection& connection,
                                                    ControlResponder& responder) {
  std::array<char, kRequestLineMax> buffer{};
  while (true) {
    // Never more than one byte past the longest line, so a flood costs a
    // line's worth of memory at most.
    const std::size_t room = kRequestLineMax + 1 - connection.received.size();
    const ssize_t got = ::read(connection.fd.get(), buffer.data(), std::min(room, buffer.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::Waiting;
    if (got <= 0) return Progress::Done;  // gone before its line ended
    connection.received.append(buffer.data(), static_cast<std::size_t>(got));

    const RequestLine found = find_request_line(connection.received);
    if (found.state == RequestLine::State::Incomplete) continue;
    if (found.state == RequestLine::State::TooLong) {
      reply(connection, error_reply("too_long", pid_));
      return Progress::Done;
    }
    const auto request = parse_request(found.line);
    if (!request) {
      reply(connection, error_reply("request", pid_));
    } else if (needs_same_version(request->verb) && request->version != kVersion) {
      reply(connection, error_reply("version", pid_));
    } else {
      const std::string line = reply_line(responder.answer(*request));
      if (::send(connection.fd.get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
          static_cast<ssize_t>(line.size())) {
        responder.delivered(*request);
      }
    }
    return Progress::Done;
  }
}

void ControlServer::reply(const Connection& connection, const ControlReply& reply) {
  const std::string line = reply_line(reply);
  (void)::send(connection.fd.get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace quenlar
