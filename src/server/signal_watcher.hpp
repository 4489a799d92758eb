#pragma once
// The session's signals as one descriptor the loop polls: SIGINT (the first
// one is the Ctrl-C notice), SIGTERM (ends the session like Ctrl-C) and
// SIGUSR1 (ends it after the client's idle time). SIGHUP is ignored. The
// signals stay blocked for the life of the process, so none ends it by itself.

#include <cstdint>

#include "src/common/unique_fd.hpp"

namespace quenlar {

struct SignalNotices {
  bool ctrl_c = false;     // the first SIGINT of the session; later ones give nothing
  bool terminate = false;  // SIGTERM
  bool idle_end = false;   // SIGUSR1

  bool any() const { return ctrl_c || terminate || idle_end; }
};

class SignalWatcher {
 public:
  // Blocks the three signals on the calling thread (threads started later
  // inherit that) and ignores SIGHUP. When no descriptor can be made, the
  // watcher watches nothing and never reports.
  static SignalWatcher open();

  // The descriptor to poll for reading, or -1.
  int fd() const { return fd_.get(); }

  // Everything that arrived since the last call; never waits.
  SignalNotices take();

 private:
  explicit SignalWatcher(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
  bool ctrl_c_fired_ = false;
};

}  // namespace quenlar
