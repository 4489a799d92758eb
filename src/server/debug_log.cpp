/*
 * Builds the session's "[srv] " debug lines as plain strings and writes them through a DebugLog
 * that only passes them on when it is enabled. Building a line costs an allocation, so a caller
 * can test enabled() first and skip it, as the shell-output step does.
 */
#include "src/server/debug_log.hpp"

#include "src/common/handle_io.hpp"
#include "src/common/process_environment.hpp"
#include "src/common/standard_handles.hpp"

namespace quenlar {
namespace {

std::string_view flag(bool on) { return on ? "true" : "false"; }

}  // namespace

// The fields come out as name=value pairs in the struct's order, with byte counts suffixed by "B"
// and booleans as true or false. For example, a 120-byte datagram gives "dg=120B".
std::string recv_log_line(const RecvLogFields& f) {
  std::string line = "[srv] recv dg=";
  line += std::to_string(f.datagram_bytes);
  line += "B from=";
  line += f.from;
  line += " fresh=";
  line += flag(f.fresh);
  line += " host_bytes=";
  line += std::to_string(f.host_bytes);
  line += "B recv_num=";
  line += std::to_string(f.recv_num);
  line += " assumed=";
  line += std::to_string(f.assumed);
  line += " sent=";
  line += std::to_string(f.sent);
  line += " shutdown=";
  line += flag(f.shutdown);
  line += "\n";
  return line;
}

std::string pty_log_line(std::size_t chunk_bytes) {
  return "[srv] pty " + std::to_string(chunk_bytes) + "B\n";
}

std::string pty_eof_log_line(std::uint64_t sent, std::uint64_t assumed) {
  return "[srv] pty eof (shell exited); sent=" + std::to_string(sent) +
         " assumed=" + std::to_string(assumed) + "\n";
}

std::string pty_start_log_line(std::string_view note) {
  return "[srv] " + std::string(note) + "\n";
}

DebugLog DebugLog::from_environment() {
  return DebugLog(process_env_present("QUENLAR_DEBUG"), standard_error());
}

// The write's result is thrown away on purpose, so a failed write never reaches the loop.
void DebugLog::write(std::string_view line) const {
  if (enabled_) (void)write_all(handle_, line);
}

}  // namespace quenlar
