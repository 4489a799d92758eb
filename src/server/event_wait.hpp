#pragma once
// The wait of one pass of the session loop: the first ready of the signal
// watcher, the socket, the shell's output, the control socket and the timer.
// All sources are polled together and the first ready one in this fixed
// order wins, so a source that loses is left untouched for the next pass.

#include <poll.h>

#include <cstdint>
#include <span>

#include "src/control/control_server.hpp"

namespace quenlar {

enum class LoopEvent : std::uint8_t {
  Signal,       // the signal watcher has something (Ctrl-C first among its notices)
  Datagram,     // the socket has a datagram or an error to receive
  ShellOutput,  // the shell's output queue holds a chunk or its end
  Control,      // the control socket has a connection or a request to serve
  Timer,        // the wait ran out
};

struct EventSources {
  int signal_fd = -1;  // -1: a source that never fires
  int socket_fd = -1;
  int shell_fd = -1;  // -1 until the shell runs
  // The control socket's listener and connections, all one source.
  std::span<const pollfd> control = {};
};

LoopEvent wait_for_event(const EventSources& sources, std::uint64_t wait_ms);

}  // namespace quenlar
