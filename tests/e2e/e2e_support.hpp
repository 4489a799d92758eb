#pragma once
// Helpers for the end-to-end checks beyond the test client: reading what the
// client's screen shows, a plain loopback UDP socket for traffic that is not
// the client's, a relay that counts what the server sends, the figures of a
// running process (tests/e2e/process_figures.hpp) and the address a UDP port
// is bound to from /proc, and stopping every child a test leaves behind.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "src/common/unique_fd.hpp"
#include "tests/e2e/process_figures.hpp"
#include "tests/e2e/session_client.hpp"

namespace quenlar::e2e {

// How many rows of the screen read exactly `text` (trailing blanks dropped).
inline int rows_reading(const Screen& screen, std::string_view text) {
  int count = 0;
  for (std::int32_t row = 0; row < screen.rows(); ++row) {
    if (row_text(screen, row) == text) ++count;
  }
  return count;
}

// How many rows of the screen end with `text` (trailing blanks dropped). A
// command's output may follow a prompt on its row when the command was typed
// before the shell printed that prompt.
inline int rows_ending_with(const Screen& screen, std::string_view text) {
  int count = 0;
  for (std::int32_t row = 0; row < screen.rows(); ++row) {
    if (row_text(screen, row).ends_with(text)) ++count;
  }
  return count;
}

// How many rows end with `text` and do not hold the `echo` that printed it:
// the rows of a command's output, where the shell or its terminal echoes the
// typed command line too.
inline int rows_printing(const Screen& screen, std::string_view text) {
  int count = 0;
  for (std::int32_t row = 0; row < screen.rows(); ++row) {
    const std::string shown = row_text(screen, row);
    if (shown.ends_with(text) && shown.find("echo ") == std::string::npos) ++count;
  }
  return count;
}

// True while the child has not ended; never reaps it.
inline bool still_running(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

inline sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A non-blocking UDP socket on a free loopback port.
class LoopbackSocket {
 public:
  LoopbackSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    const sockaddr_in local = loopback_address(0);
    ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local));
  }

  int fd() const { return fd_.get(); }

  std::uint16_t port() const {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
  }

  void send_to(std::uint16_t port, std::string_view datagram) const {
    const sockaddr_in target = loopback_address(port);
    ::sendto(fd_.get(), datagram.data(), datagram.size(), 0,
             reinterpret_cast<const sockaddr*>(&target), sizeof(target));
  }

  // The number of datagrams waiting now, taken off the socket.
  int drain() const {
    char buffer[65536];
    int count = 0;
    while (::recv(fd_.get(), buffer, sizeof(buffer), 0) >= 0) ++count;
    return count;
  }

 private:
  UniqueFd fd_;
};

// Forwards datagrams between one client and the server over loopback and
// counts what the server sends. The client talks to `port()`; the server
// sees the relay's own address as the client's.
class CountingRelay {
 public:
  explicit CountingRelay(std::uint16_t server_port)
      : server_port_(server_port), thread_([this] { run(); }) {}
  ~CountingRelay() {
    stop_ = true;
    thread_.join();
  }
  CountingRelay(const CountingRelay&) = delete;
  CountingRelay& operator=(const CountingRelay&) = delete;

  std::uint16_t port() const { return client_side_.port(); }
  std::uint64_t server_bytes() const { return server_bytes_; }
  std::uint64_t server_datagrams() const { return server_datagrams_; }

 private:
  // Wake-up period of the relay thread, so it sees `stop_` soon.
  static constexpr int kPollMs = 20;

  void run() {
    std::optional<sockaddr_in> client;
    char buffer[65536];
    while (!stop_) {
      pollfd entries[2] = {{client_side_.fd(), POLLIN, 0}, {server_side_.fd(), POLLIN, 0}};
      if (::poll(entries, 2, kPollMs) <= 0) continue;
      for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t got = ::recvfrom(client_side_.fd(), buffer, sizeof(buffer), 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) break;
        client = from;
        server_side_.send_to(server_port_, std::string_view(buffer, static_cast<std::size_t>(got)));
      }
      for (;;) {
        const ssize_t got = ::recv(server_side_.fd(), buffer, sizeof(buffer), 0);
        if (got < 0) break;
        server_bytes_ += static_cast<std::uint64_t>(got);
        ++server_datagrams_;
        if (client) {
          ::sendto(client_side_.fd(), buffer, static_cast<std::size_t>(got), 0,
                   reinterpret_cast<const sockaddr*>(&*client), sizeof(*client));
        }
      }
    }
  }

  std::uint16_t server_port_;
  LoopbackSocket client_side_;
  LoopbackSocket server_side_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> server_bytes_{0};
  std::atomic<std::uint64_t> server_datagrams_{0};
  std::thread thread_;
};

// The pids of this process's children that it has not collected yet.
inline std::vector<pid_t> own_children() {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = proc_file(static_cast<pid_t>(std::stol(name)), "stat");
    // Field 4, the parent's pid, follows the ")" that ends the name.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent && parent == ::getpid()) {
      children.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return children;
}

// Kills and collects, by its pid, every child the test still has when it
// leaves. In a subreaper that includes every process its children started
// and left behind, whatever check failed first.
struct StopChildrenOnLeave {
  StopChildrenOnLeave() = default;
  StopChildrenOnLeave(const StopChildrenOnLeave&) = delete;
  StopChildrenOnLeave& operator=(const StopChildrenOnLeave&) = delete;
  ~StopChildrenOnLeave() {
    for (const pid_t child : own_children()) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }
};

// The IPv4 address a UDP socket of this network namespace is bound to at
// the port ("0.0.0.0" for every address), from /proc/net/udp; none when no
// socket is bound there.
inline std::optional<std::string> udp_bound_address(std::uint16_t port) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot;
    std::string local;
    if (!(fields >> slot >> local)) continue;
    const auto colon = local.find(':');
    if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port) {
      continue;
    }
    // The address as the kernel holds it, in network order, printed as one
    // number of this machine's byte order.
    in_addr address{};
    address.s_addr = static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
  }
  return std::nullopt;
}

}  // namespace quenlar::e2e
