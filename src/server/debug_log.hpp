#pragma once
// The session's debug log: "[srv] " lines on standard error, written only
// when QUENLAR_DEBUG is present (whatever its value, the empty one included).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/common/native_handle.hpp"

namespace quenlar {

// The facts of one accepted datagram, in the order the line gives them.
struct RecvLogFields {
  std::size_t datagram_bytes = 0;
  std::string from;  // the sender's address as text
  bool fresh = false;
  std::size_t host_bytes = 0;  // length of the client diff taken from it
  std::uint64_t recv_num = 0;
  std::uint64_t assumed = 0;
  std::uint64_t sent = 0;
  bool shutdown = false;
};

std::string recv_log_line(const RecvLogFields& fields);
std::string pty_log_line(std::size_t chunk_bytes);
std::string pty_eof_log_line(std::uint64_t sent, std::uint64_t assumed);
// One of the shell's start notes (Pty::start_notes).
std::string pty_start_log_line(std::string_view note);

class DebugLog {
 public:
  DebugLog(bool enabled, NativeHandle handle) : enabled_(enabled), handle_(handle) {}
  // On when QUENLAR_DEBUG is present in the process environment; writes to
  // standard error.
  static DebugLog from_environment();

  bool enabled() const { return enabled_; }
  // Writes the line when the log is on. A closed or failing standard error
  // loses the line and nothing else.
  void write(std::string_view line) const;

 private:
  bool enabled_ = false;
  NativeHandle handle_;
};

}  // namespace quenlar
