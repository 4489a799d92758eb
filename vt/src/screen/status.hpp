#pragma once
// The OSC 7501 status list: entries with an id, a state and the payload that
// made them, at most Screen::kStatusEntryLimit, oldest first.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// Most bytes of a status payload; a longer one is ignored.
inline constexpr std::size_t kStatusPayloadLimit = 4087;
// Most decoded bytes of a title and of a message.
inline constexpr std::size_t kStatusTitleTextLimit = 192;
inline constexpr std::size_t kStatusMsgTextLimit = 2048;

// Handles one OSC 7501 payload; answers to the "?" query end with the
// request's terminator.
void osc_status_list(Screen& screen, std::string_view payload, bool bel_terminated);

// True when the payload breaks a limit (or holds a control character); such a
// payload changes nothing.
bool status_payload_invalid(std::string_view payload);

// The value of the last item with that key whose value is made of base64 and
// id characters only.
std::optional<std::string_view> find_status_field(std::string_view payload, std::string_view key);

// The decoded UTF-8 text of a base64 value, or none when it is not acceptable:
// a bad length, a failed decode, more than limit bytes, invalid UTF-8, or a C0
// control, DEL or C1 control in it.
std::optional<std::string> decode_status_text(std::string_view value, std::size_t limit);

// Removes every entry whose id is id or starts with id and "/".
void remove_status_subtree(std::vector<StatusEntry>& entries, std::string_view id);

// Removes every entry in the state "working" or "blocked".
void clear_busy_statuses(std::vector<StatusEntry>& entries);

}  // namespace quenlar
