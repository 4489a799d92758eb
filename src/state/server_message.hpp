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

// Field numbers of the message, shared by its writer and the readers of the
// tests and fuzz targets.
namespace server_message_field {
inline constexpr std::uint32_t kInstruction = 1;     // ServerMessage
inline constexpr std::uint32_t kScreenUpdate = 2;    // ServerInstruction
inline constexpr std::uint32_t kEchoReport = 7;      // ServerInstruction
inline constexpr std::uint32_t kCapabilities = 108;  // ServerInstruction
inline constexpr std::uint32_t kData = 4;            // ScreenUpdate
inline constexpr std::uint32_t kEchoedNum = 8;       // EchoReport
}  // namespace server_message_field

// The update stream of a screen update is bracketed so the client paints it
// at once.
inline constexpr std::string_view kSyncBegin = "\x1b[?2026h";
inline constexpr std::string_view kSyncEnd = "\x1b[?2026l";

// Encodes the message; a screen update is sent when `stream` is not empty
// (bracketed here). No instruction at all gives the empty string. The
// message is built in the stream's own buffer, what comes before it moved in
// at its front, so a stream of a whole large screen is never held twice.
std::string encode_server_message(std::optional<CapabilityFlags> capabilities, std::string stream,
                                  std::optional<std::uint64_t> echoed_num);

}  // namespace quenlar
