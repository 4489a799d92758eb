/*
 * Finds the user's session sockets by listing the runtime folder for entries named by a pid. It
 * then asks a batch of them the same request at once, over non-blocking Unix stream sockets.
 * ask_sessions drives one Asking per socket through connect_to and step, polling the open ones
 * until each has a whole reply line, has refused, or the shared deadline passes. A refused
 * connection is judged through /proc: if no quenlar process of this user has that pid, the socket
 * file is unlinked as stale.
 */
#include "src/control/control_client.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>

#include "src/common/number.hpp"
#include "src/common/unique_fd.hpp"

namespace quenlar {
namespace {

// A reply longer than this is not one of ours.
constexpr std::size_t kReplyLineMax = 1 << 20;
// Between tries of a connection the session's backlog turned away.
constexpr int kRetryPauseMs = 10;

using Clock = std::chrono::steady_clock;

// State of one exchange. socket points into the caller's vector, which must outlive ask_sessions.
// request shrinks as bytes go out, and finished stops all further work on the exchange.
struct Asking {
  const SessionSocket* socket = nullptr;
  UniqueFd fd;
  std::string request;  // what is left to send
  std::string received;
  bool finished = false;
};

enum class Connected : std::uint8_t { Yes, Busy, Refused };

Connected connect_to(Asking& asking) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = asking.socket->path;
  // A path that leaves no room for the terminating null in sun_path can never be reached, so it
  // counts as refused.
  if (path.size() >= sizeof address.sun_path) return Connected::Refused;
  std::memcpy(address.sun_path, path.data(), path.size());
  asking.fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  // Failing to make a socket counts as busy, so it is retried after the pause.
  if (!asking.fd) return Connected::Busy;
  if (::connect(asking.fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return Connected::Yes;
  }
  const int error = errno;
  asking.fd.reset();
  // EAGAIN on a non-blocking Unix connect means the listener's backlog is full, a passing state
  // that is retried; other errors, such as no listener or no file, are final.
  return error == EAGAIN || error == EINTR ? Connected::Busy : Connected::Refused;
}

// Sends what is left of the request and reads what has come; true once the
// exchange is over (a whole line, the end, or an error).
bool step(Asking& asking) {
  while (!asking.request.empty()) {
    const ssize_t sent = ::send(asking.fd.get(), asking.request.data(), asking.request.size(),
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A full buffer returns false to wait
    // for POLLOUT, and any other send error ends the exchange.
    if (sent < 0) return !(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    asking.request.erase(0, static_cast<std::size_t>(sent));
  }
  std::array<char, 4096> buffer{};
  while (true) {
    const ssize_t got = ::read(asking.fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    // Zero is end of stream and negative a real error; either ends the exchange, which counts as
    // silent unless a newline has arrived.
    if (got <= 0) return true;
    asking.received.append(buffer.data(), static_cast<std::size_t>(got));
    // Stops at the first newline, and bytes after it are ignored; over kReplyLineMax without one
    // also ends it, as silent.
    if (asking.received.find('\n') != std::string::npos || asking.received.size() > kReplyLineMax) {
      return true;
    }
  }
}

}  // namespace

std::optional<pid_t> parse_pid(std::string_view text) {
  // Rejects the leading zero ("0", "012") and the sign ("+5") that a plain decimal parse might
  // accept; e.g. "4242" gives 4242, and a value above pid_t's maximum fails.
  if (text.empty() || text.front() == '0' || text.front() == '+') return std::nullopt;
  const auto value = parse_decimal_bounded(text, std::numeric_limits<pid_t>::max());
  if (!value) return std::nullopt;
  return static_cast<pid_t>(*value);
}

std::vector<SessionSocket> session_sockets(const std::string& folder) {
  std::vector<SessionSocket> sockets;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return sockets;
  while (const dirent* entry = ::readdir(dir)) {
    if (const auto pid = parse_pid(entry->d_name)) {
      // Entries such as "." and ".." fail parse_pid and are skipped; a slash is added only when
      // the folder lacks one.
      sockets.push_back({*pid, folder + (folder.ends_with('/') ? "" : "/") + entry->d_name});
    }
  }
  ::closedir(dir);
  // Sorting by pid gives the listing and the answers a fixed order, independent of readdir's.
  std::ranges::sort(sockets, {}, &SessionSocket::pid);
  return sockets;
}

bool is_quenlar_session(pid_t pid, uid_t uid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  struct stat info {};
  // /proc/<pid> is owned by the process's user, so a pid reused by another user's process does not
  // count.
  if (::stat(proc.c_str(), &info) != 0 || info.st_uid != uid) return false;
  std::ifstream comm(proc + "/comm");
  std::string name;
  return std::getline(comm, name) && name == "quenlar";
}

std::vector<SessionAnswer> ask_sessions(const std::vector<SessionSocket>& sockets,
                                        ControlVerb verb, std::chrono::milliseconds time) {
  // One deadline covers every socket, so asking many sessions takes no longer than asking one.
  const auto deadline = Clock::now() + time;
  std::vector<SessionAnswer> answers(sockets.size());
  std::vector<Asking> askings(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    answers[i].pid = sockets[i].pid;
    // Each answer starts as Silent, which is what an exchange still unfinished at the deadline
    // reports.
    askings[i].socket = &sockets[i];
    askings[i].request = request_line(verb);
  }

  while (true) {
    bool waiting = false;
    bool busy = false;
    std::vector<pollfd> entries;
    for (std::size_t i = 0; i < askings.size(); ++i) {
      Asking& asking = askings[i];
      if (asking.finished) continue;
      if (!asking.fd) {
        const Connected connected = connect_to(asking);
        if (connected == Connected::Refused) {
          asking.finished = true;
          // If the pid is still a quenlar process of this user, its socket is left in place;
          // otherwise the leftover socket is removed.
          if (is_quenlar_session(asking.socket->pid, ::getuid())) {
            answers[i].outcome = SessionAnswer::Outcome::Gone;
          } else {
            ::unlink(asking.socket->path.c_str());
            answers[i].outcome = SessionAnswer::Outcome::Stale;
          }
          continue;
        }
        if (connected == Connected::Busy) {
          // A busy socket keeps no fd and is reconnected on the next round.
          busy = true;
          continue;
        }
      }
      // A socket that has just connected takes its first step at once, without waiting for poll.
      if (step(asking)) {
        asking.finished = true;
        const auto end = asking.received.find('\n');
        // Ended without a whole line, the answer stays Silent; so does a line that parse_reply
        // rejects.
        if (end == std::string::npos) continue;  // silent
        if (auto reply = parse_reply(std::string_view(asking.received).substr(0, end))) {
          answers[i].outcome = SessionAnswer::Outcome::Replied;
          answers[i].reply = std::move(*reply);
        }
        continue;
      }
      waiting = true;
      // POLLOUT is asked for only while request bytes remain; otherwise a writable socket would
      // wake poll at once.
      const short events = asking.request.empty() ? POLLIN : POLLIN | POLLOUT;
      entries.push_back({asking.fd.get(), events, 0});
    }
    if (!waiting && !busy) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    // While any socket is busy, the wait is capped at kRetryPauseMs so its connect is retried;
    // e.g. with 1500 ms left and one busy socket, poll waits 10 ms.
    const int wait = busy ? std::min<int>(kRetryPauseMs, static_cast<int>(left.count()))
                          : static_cast<int>(left.count());
    ::poll(entries.data(), entries.size(), wait);
  }
  return answers;
}

}  // namespace quenlar
