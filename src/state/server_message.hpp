#pragma once
// The server's message to the client in its protocol-buffer form: at most a
// capabilities instruction, one screen update and an echo report, in that
// order. Written by hand with the varint writer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlar {

// The capability words after the fixed ones follow the state's flags.
struct CapabilityFlags {
  bool live = false;            // "scrollback-live"
  bool replay_capable = false;  // "scrollback-replay"
};

// The update stream of a screen update is bracketed so the client paints it
// at once.
inline constexpr std::string_view kSyncBegin = "\x1b[?2026h";
inline constexpr std::string_view kSyncEnd = "\x1b[?2026l";

// Encodes the message; a screen update is sent when `stream` is not empty
// (bracketed here). No instruction at all gives the empty string.
std::string encode_server_message(std::optional<CapabilityFlags> capabilities, std::string_view stream,
                                  std::optional<std::uint64_t> echoed_num);

}  // namespace quenlar
