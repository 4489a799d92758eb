#pragma once
// What the tests of the control sockets share: a private runtime folder that
// every session and command of a test uses, detached sessions started in it
// with `quenlar new`, what `list --json` prints read back, and a connection
// to a session's control socket made by hand, as any program could make it.

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/unique_fd.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/startup_process.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace quenlar::e2e {

// What `quenlar new` (or an `attach`) printed: the announcement's port and
// key, and the pid of the session process its notice names.
struct Announced {
  pid_t pid = -1;
  std::uint16_t port = 0;
  std::string key;
};

// The announcement on standard output and the detach notice at the end of
// standard error; none unless both are there and well formed.
inline std::optional<Announced> announced_session(const Finished& run) {
  std::smatch line;
  std::smatch notice;
  if (run.status != 0 ||
      !std::regex_match(run.out, line, std::regex(R"(VIVO CONNECT ([1-9]\d*) ([A-Za-z0-9+/]{22})\n)")) ||
      !std::regex_search(run.err, notice, std::regex(R"(\[quenlar detached, pid = (\d+)\]\n$)"))) {
    return std::nullopt;
  }
  return Announced{static_cast<pid_t>(std::stol(notice[1])),
                   static_cast<std::uint16_t>(std::stoi(line[1])), line[2]};
}

// A session of `list --json`: its line's fields as printed (strings with
// their quotes).
using ListedSession = std::map<std::string, std::string>;

// The sessions of `list --json`, in the order listed. The listing prints one
// object per line, and none of the values these tests give holds a comma.
inline std::vector<ListedSession> listed_sessions(const std::string& json) {
  std::vector<ListedSession> sessions;
  std::istringstream lines(json);
  const std::regex field(R"|("([a-z_]+)": ("[^"]*"|[^,}]+))|");
  for (std::string line; std::getline(lines, line);) {
    if (line.find('{') == std::string::npos) continue;
    ListedSession session;
    for (std::sregex_iterator it(line.begin(), line.end(), field), end; it != end; ++it) {
      session[(*it)[1]] = (*it)[2];
    }
    sessions.push_back(std::move(session));
  }
  return sessions;
}

inline const ListedSession* listed_pid(const std::vector<ListedSession>& sessions, pid_t pid) {
  for (const auto& session : sessions) {
    if (session.at("pid") == std::to_string(pid)) return &session;
  }
  return nullptr;
}

// A runtime folder of the test's own (made by mkdtemp, so 0700 and the
// test's user's), named to every session and command it starts; with it the
// environment of a plain /bin/sh with the prompt "$ ". Detached sessions
// outlive the `new` that started them: the test is made their subreaper, and
// every child it still has is stopped when it leaves, whatever failed.
class SessionFolder {
 public:
  SessionFolder() : subreaper_(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {}

  bool ready() const { return subreaper_ && dir_.made(); }
  std::string folder() const { return dir_.path().string(); }
  std::string socket_of(pid_t pid) const { return dir_ / std::to_string(pid); }

  EnvChanges env() const {
    return {{"QUENLAR_RUNTIME_DIR", folder()},
            {"QUENLAR_DETACHED_CHILD", std::nullopt},
            {"QUENLAR_FORCE_SPAWN_DETACH", std::nullopt},
            {"QUENLAR_DEBUG", std::nullopt},
            {"SHELL", "/bin/sh"},
            {"PS1", "$ "},
            {"ENV", std::nullopt}};
  }

  // quenlar run to its end with the test's folder.
  Finished run(const std::vector<std::string>& args) const {
    return run_quenlar(args, SpawnOptions{env(), -1});
  }
  Process spawn(const std::vector<std::string>& args) const {
    return spawn_quenlar(args, SpawnOptions{env(), -1});
  }

  // A detached session on a loopback port running /bin/sh; none when it did
  // not announce itself.
  std::optional<Announced> start_session() const {
    return announced_session(run({"new", "-p", "0", "-b", "127.0.0.1", "--", "/bin/sh"}));
  }

  std::vector<ListedSession> list() const {
    const Finished listed = run({"list", "--json"});
    return listed.status == 0 ? listed_sessions(listed.out) : std::vector<ListedSession>{};
  }

 private:
  bool subreaper_;
  const TempDir dir_{"quenlar-control"};
  // Stopped before the folder goes.
  const StopChildrenOnLeave stop_children_;
};

// A connection to a control socket, made by the test: what a command, a
// stranger or a broken program could send.
class ControlPeer {
 public:
  // Connects without waiting; false when the socket refused (or its backlog
  // was full, which `connect_within` tries again for).
  bool connect_now(const std::string& path) {
    fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!fd_ || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      return true;
    }
    fd_.reset();
    return false;
  }
  bool connect_within(const std::string& path, std::chrono::milliseconds timeout) {
    return wait_until([&] { return connect_now(path); }, timeout);
  }

  bool send(std::string_view bytes) const {
    return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  // Everything the session sends until it closes the connection; none when
  // it is still open at the deadline.
  std::optional<std::string> read_until_closed(std::chrono::milliseconds timeout) const {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (true) {
      const ssize_t got = ::recv(fd_.get(), buffer, sizeof buffer, 0);
      if (got > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      // A session that closes with bytes of ours unread resets the
      // connection; that is closed too.
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) return text;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd entry{fd_.get(), POLLIN, 0};
      ::poll(&entry, 1, static_cast<int>(left.count()));
    }
  }

 private:
  UniqueFd fd_;
};

}  // namespace quenlar::e2e
