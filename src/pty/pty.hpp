#pragma once
// The shell's pseudo terminal: starts the shell, carries its output to the
// session loop and the loop's bytes to the shell, and watches for its exit.
//
// The loop owns the Pty and uses it from its own thread only. Three threads
// work behind it: a reader (shell output into a bounded queue), a writer (an
// unbounded queue of writes to the shell) and a child-wait thread. They
// inherit the caller's signal mask. Destroying the Pty stops and joins all
// three; it never waits for the shell.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/common/error.hpp"
#include "src/common/unique_handle.hpp"

namespace quenlar {

// Largest chunk of shell output handed to the loop: one read's buffer.
inline constexpr std::size_t kPtyChunkMax = 8192;
// Chunks waiting for the loop; a shell that writes faster is held up by the
// pseudo terminal (back-pressure), so at most 32 KiB wait here.
inline constexpr std::size_t kPtyOutputQueueCapacity = 4;
// Bytes of emulator replies queued or being written at any time: a shell that
// asks and never reads cannot make the server pile up answers.
inline constexpr std::size_t kPtyReplyBudget = 65536;

// What the loop finds on the output queue when it looks without waiting.
struct PtyOutput {
  enum class Kind : std::uint8_t {
    Chunk,  // `bytes` holds 1 to kPtyChunkMax bytes, in the order the shell wrote them
    Empty,  // nothing yet
    End,    // the output has ended (the shell exited) and nothing is left
  };
  Kind kind = Kind::Empty;
  std::string bytes;
};

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

class Pty {
 public:
  virtual ~Pty() = default;
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Starts the command (absent or empty: the default shell) in a new pseudo
  // terminal of the given size, with the process environment changed for a
  // terminal session and then by `extra_env`, in order. Errors carry the
  // context "openpty", "pty reader", "spawn shell" or "pty writer"; no
  // process is left behind after a failure.
  static Result<std::unique_ptr<Pty>> spawn(std::uint16_t cols, std::uint16_t rows,
                                            const std::optional<std::vector<std::string>>& command,
                                            const EnvPairs& extra_env);

  // Queues keystrokes (or a colour-scheme report) for the shell, uncounted.
  // Empty input is ignored; once the writer has ended the bytes are dropped.
  virtual void write_input(std::string_view bytes) = 0;
  // Queues emulator replies within the reply budget; a reply that would pass
  // it is dropped whole. Returns whether the reply was queued.
  virtual bool write_reply(std::string_view bytes) = 0;
  // Resizes the terminal while the shell runs; afterwards, and on errors,
  // nothing happens.
  virtual void resize(std::uint16_t cols, std::uint16_t rows) = 0;
  // Terminates the shell's process; errors are ignored.
  virtual void kill_child() = 0;

  // Ready to read (the session loop waits on it) while a chunk or the end of
  // output waits. The end follows the shell's exit promptly, even when a
  // background process still holds the terminal, so it also tells the loop
  // that the shell exited.
  virtual NativeHandle output_wait_handle() const = 0;
  // Takes the next chunk without waiting.
  virtual PtyOutput take_output() = 0;

  // A close-on-exec duplicate of the terminal's master side, for whoever needs
  // the terminal itself (its login record); empty once the shell has exited
  // and the master was closed, when the system has no descriptor to spare,
  // and where the platform keeps no login records.
  virtual UniqueHandle duplicate_master() const = 0;

  // What the start did that the session's debug log should tell, one line
  // each without its line end: how the system's terminal was made where
  // that differs from the usual. None on most systems.
  virtual std::vector<std::string> start_notes() const { return {}; }

 protected:
  Pty() = default;
};

// The loop's optional Pty: terminates its shell when there is one.
inline void kill_child(const std::unique_ptr<Pty>& pty) {
  if (pty) pty->kill_child();
}

}  // namespace quenlar
