#pragma once
// The wait of one pass of the session loop, for the first ready of its
// sources: the Ctrl-C or signal notice, the socket, the shell's output, the
// control channel (where the platform has one) and the timer. The wait ends
// as soon as any source is ready or the time has run out; then each source is
// looked at without blocking, in this fixed order, and the first ready one
// wins, so a source that loses is left untouched for the next pass.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

#include "src/common/native_handle.hpp"

namespace quenlar {

enum class LoopEvent : std::uint8_t {
  Signal,       // the signal source has something (Ctrl-C first among its notices)
  Datagram,     // the socket has a datagram or an error to receive
  ShellOutput,  // the shell's output queue holds a chunk or its end
  Control,      // the control channel has a connection or a request to serve
  Timer,        // the wait ran out
};

// Wait handles of the control channel at most: its listener and its
// connections.
inline constexpr std::size_t kControlWaitMax = 9;

struct EventSources {
  NativeHandle signal = kNoHandle;  // kNoHandle: a source that never fires
  NativeHandle socket = kNoHandle;
  NativeHandle shell = kNoHandle;  // none until the shell runs
  // The control channel's handles, all one source; beyond kControlWaitMax
  // they are not waited on.
  std::span<const NativeHandle> control = {};
};

LoopEvent wait_for_event(const EventSources& sources, std::uint64_t wait_ms);

// The platform's part of the wait.

// Handles one wait looks at, at most: the three fixed sources and the
// control channel's.
inline constexpr std::size_t kWaitHandlesMax = 3 + kControlWaitMax;
using ReadyHandles = std::bitset<kWaitHandlesMax>;

// Waits at most `wait_ms` for one of the handles to be ready to read (on
// POSIX: readable, in error or hung up; on Windows: signalled), then tells
// which of them are ready at that moment, each looked at without blocking.
// kNoHandle is never ready, and an interrupted or failed wait finds none.
// Handles past kWaitHandlesMax are left out.
ReadyHandles wait_for_ready(std::span<const NativeHandle> handles, std::uint64_t wait_ms);

}  // namespace quenlar
