#pragma once
// The session's signal source, one wait handle the loop waits on. On POSIX:
// SIGINT (the first one is the Ctrl-C notice), SIGTERM (ends the session
// like Ctrl-C) and SIGUSR1 (ends it after the client's idle time), read from
// a signalfd; SIGHUP is ignored, and the signals stay blocked for the life of
// the process, so none ends it by itself. On Windows: the console's Ctrl-C,
// from a console control handler; that platform has no other signal, so the
// other notices never come.

#include <cstdint>

#include "src/common/unique_handle.hpp"

namespace quenlar {

struct SignalNotices {
  bool ctrl_c = false;     // the first Ctrl-C (SIGINT) of the session; later ones give nothing
  bool terminate = false;  // SIGTERM
  bool idle_end = false;   // SIGUSR1

  bool any() const { return ctrl_c || terminate || idle_end; }
};

class SignalWatcher {
 public:
  // Takes the signals from here on: on POSIX it blocks the three on the
  // calling thread (threads started later inherit that) and ignores SIGHUP.
  // When no handle can be made, the watcher watches nothing and never
  // reports.
  static SignalWatcher open();

  // The handle to wait on, ready to read while a notice waits; kNoHandle when
  // the watcher watches nothing.
  NativeHandle wait_handle() const { return handle_.get(); }

  // Everything that arrived since the last call; never waits.
  SignalNotices take();

 private:
  explicit SignalWatcher(UniqueHandle handle) : handle_(std::move(handle)) {}

  UniqueHandle handle_;
  bool ctrl_c_fired_ = false;
};

}  // namespace quenlar
