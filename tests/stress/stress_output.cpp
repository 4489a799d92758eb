// The output program of the stress run. It runs as the session's command and
// takes its orders from what the client types, one line each:
//
//   burst SEED   mixed output (mixed_output.hpp) from a generator of that
//                seed, piece after piece at the window's size of the moment,
//                until the next order
//   stop TAG     the output ends: a full reset, plain lines enough to
//                replace every history row the session keeps, a blank screen
//                and "ready TAG" on its top row
//   final TAG    the known picture at the window's size (final_pattern.hpp)
//
// It shows "ready start" once it reads orders, and ends when its terminal
// closes. The window's size comes from the terminal (TIOCGWINSZ) before
// every piece, so a resize shows in the next one.

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/stress/final_pattern.hpp"
#include "tests/stress/mixed_output.hpp"

namespace quenlar::stress {
namespace {

// History rows the session keeps by default, with room to spare: the lines
// of a stop replace all of them, so the session holds the same history at
// every stop.
constexpr int kHistoryFlushLines = 1200;
// How long an idle wait for an order lasts before it looks again whether
// the terminal is still there.
constexpr int kIdlePollMs = 1000;

struct WindowSize {
  int cols = 80;
  int rows = 24;
};

WindowSize window_size() {
  winsize size{};
  if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}

// Orders come unechoed and whole lines at a time; output keeps its line-end
// translation.
void take_raw_input() {
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

// False once the terminal is gone.
bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string stop_bytes(std::string_view tag) {
  std::string out = "\x1b" "c";
  for (int line = 0; line < kHistoryFlushLines; ++line) out += "history " + std::to_string(line) + "\r\n";
  return out + "\x1b[H\x1b[2Jready " + std::string(tag);
}

class OrderReader {
 public:
  // The next whole order line, waiting at most `wait_ms` (-1: until one
  // comes); none without one. `closed` tells that the terminal is gone.
  std::optional<std::string> next(int wait_ms) {
    for (;;) {
      if (const auto end = buffer_.find_first_of("\r\n"); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (!line.empty()) return line;
        continue;
      }
      pollfd entry{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&entry, 1, wait_ms < 0 ? kIdlePollMs : wait_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        if (wait_ms < 0) continue;
        return std::nullopt;
      }
      char bytes[256];
      const ssize_t got = ready > 0 ? ::read(STDIN_FILENO, bytes, sizeof bytes) : -1;
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        closed = true;
        return std::nullopt;
      }
      buffer_.append(bytes, static_cast<std::size_t>(got));
    }
  }

  bool closed = false;

 private:
  std::string buffer_;
};

int run() {
  take_raw_input();
  if (!write_all("\x1b[H\x1b[2Jready start")) return 0;
  OrderReader orders;
  std::optional<MixedOutput> burst;
  while (!orders.closed) {
    const std::optional<std::string> order = orders.next(burst ? 0 : -1);
    if (order) {
      const std::string_view text = *order;
      const std::size_t blank = text.find(' ');
      const std::string_view verb = text.substr(0, blank);
      const std::string_view argument = blank == std::string_view::npos ? "" : text.substr(blank + 1);
      burst.reset();
      std::uint64_t seed = 0;
      if (verb == "burst" &&
          std::from_chars(argument.data(), argument.data() + argument.size(), seed).ec == std::errc()) {
        burst.emplace(seed);
      } else if (verb == "stop") {
        if (!write_all(stop_bytes(argument))) return 0;
      } else if (verb == "final") {
        const WindowSize size = window_size();
        if (!write_all(pattern_bytes(size.cols, size.rows, argument))) return 0;
      }
      continue;
    }
    if (burst) {
      const WindowSize size = window_size();
      if (!write_all(burst->next(size.cols, size.rows))) return 0;
    }
  }
  return 0;
}

}  // namespace
}  // namespace quenlar::stress

int main() { return quenlar::stress::run(); }
