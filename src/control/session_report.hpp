#pragma once
// What a session tells about itself on its control socket: the facts that
// `list` shows (never the key), and what `attach` gets with the fresh key.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/common/error.hpp"
#include "src/control/control_protocol.hpp"

namespace quenlar {

// The options that cannot change a running session, as it was started with
// them: they apply only when a new session starts.
struct StartOptions {
  std::uint16_t port_low = 0;
  std::uint16_t port_high = 0;
  std::string bind;  // the address asked for: -b/-i, or the SSH connection's for -s
  std::uint32_t colors = 0;
  std::vector<std::pair<std::string, std::string>> env;  // -l pairs
  std::optional<std::vector<std::string>> command;        // after "--"

  friend bool operator==(const StartOptions&, const StartOptions&) = default;
};

struct SessionInfo {
  pid_t pid = 0;
  std::string version;
  std::string address;  // the bound address, without brackets
  std::uint16_t port = 0;
  std::optional<std::string> client;       // the client's last address
  std::optional<std::int64_t> last_heard;  // seconds since the epoch
  bool detached = true;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  std::int64_t started = 0;  // seconds since the epoch
  std::string command;       // the shell or the command, as one line

  friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

struct AttachGrant {
  pid_t pid = 0;
  std::string version;
  std::string address;  // bound, without brackets
  std::uint16_t port = 0;
  std::string key;
  StartOptions options;

  friend bool operator==(const AttachGrant&, const AttachGrant&) = default;
};

ControlReply info_reply(const SessionInfo& info);
ControlReply attach_reply(const AttachGrant& grant);
// The reply of a session that takes the request but answers nothing more
// (kill), and the error replies.
ControlReply plain_reply(pid_t pid);
ControlReply error_reply(std::string reason, pid_t pid);

// Reading replies back. Fields this version does not know are passed over,
// so a session of another version is still listed.
Result<SessionInfo> session_info_from(const ControlReply& reply);
Result<AttachGrant> attach_grant_from(const ControlReply& reply);

// The version and pid every reply names; none when the reply lacks them.
std::optional<std::string> reply_version(const ControlReply& reply);

}  // namespace quenlar
