#pragma once
// The loop's side of the shell: absent until the first client state starts
// it, then the pseudo terminal's queues, size and termination.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/error.hpp"
#include "src/pty/pty.hpp"
#include "src/server/client_input.hpp"
#include "src/server/debug_log.hpp"
#include "src/server/session_loop.hpp"

namespace quenlar {

class ShellPort {
 public:
  // `log` hears the shell's start notes; none: they are not told.
  explicit ShellPort(const DebugLog* log = nullptr) : log_(log) {}

  bool running() const { return pty_ != nullptr; }

  // Starts the command (absent or empty: the default shell) at the size.
  Result<void> start(WindowSize size, const std::optional<std::vector<std::string>>& command,
                     const EnvPairs& env);

  // Ready to read while output or its end waits; kNoHandle before the shell
  // runs.
  NativeHandle wait_handle() const { return pty_ ? pty_->output_wait_handle() : kNoHandle; }
  // The next chunk, nothing, or the end (which stays).
  ShellRead take();
  // Only a chunk: an end is left for the loop's next wait to report.
  std::optional<std::string> next_chunk();

  void write_input(std::string_view bytes) {
    if (pty_) pty_->write_input(bytes);
  }
  void write_reply(std::string_view bytes) {
    if (pty_) pty_->write_reply(bytes);
  }
  void resize(WindowSize size) {
    if (pty_) pty_->resize(size.cols, size.rows);
  }
  void kill() { kill_child(pty_); }
  // A descriptor of the shell's terminal for its login record; none before
  // the shell runs or after it exited.
  UniqueHandle duplicate_master() const {
    return pty_ ? pty_->duplicate_master() : UniqueHandle();
  }

 private:
  const DebugLog* log_;
  std::unique_ptr<Pty> pty_;
};

}  // namespace quenlar
