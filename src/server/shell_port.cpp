/*
 * Holds the pseudo terminal once start() spawns it; before that take() yields an Empty read and
 * next_chunk() yields nothing. take() maps the terminal's Chunk, End and Empty onto the loop's
 * ShellRead, while next_chunk() feeds take_in_output and stops at the first read that is not a
 * chunk.
 */
#include "src/server/shell_port.hpp"

namespace quenlar {

Result<void> ShellPort::start(WindowSize size,
                              const std::optional<std::vector<std::string>>& command,
                              const EnvPairs& env) {
  auto pty = Pty::spawn(size.cols, size.rows, command, env);
  // On a failed spawn pty_ is left as it was and the error is passed on.
  if (!pty) return fail(std::move(pty.error()));
  pty_ = std::move(*pty);
  if (log_ != nullptr && log_->enabled()) {
    for (const std::string& note : pty_->start_notes()) log_->write(pty_start_log_line(note));
  }
  return {};
}

ShellRead ShellPort::take() {
  if (!pty_) return {};
  PtyOutput output = pty_->take_output();
  switch (output.kind) {
    case PtyOutput::Kind::Chunk:
      return ShellRead{ShellRead::Kind::Chunk, std::move(output.bytes)};
    case PtyOutput::Kind::End:
      return ShellRead{ShellRead::Kind::End, {}};
    case PtyOutput::Kind::Empty:
      break;
  }
  return {};
}

std::optional<std::string> ShellPort::next_chunk() {
  if (!pty_) return std::nullopt;
  PtyOutput output = pty_->take_output();
  if (output.kind != PtyOutput::Kind::Chunk) return std::nullopt;
  return std::move(output.bytes);
}

}  // namespace quenlar
