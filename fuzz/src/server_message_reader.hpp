#pragma once
// Reads an encoded server message the way a client does, and strictly: every
// instruction holds exactly one known field, they come in the fixed order
// (capabilities, screen update, echo report), each at most once, and the
// screen update's data is one synchronized-output bracket.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlar::fuzz {

struct ServerMessageView {
  bool capabilities = false;
  std::string_view screen;  // the whole bracketed data, empty when there is no update
  std::optional<std::uint64_t> echoed_num;
};

// nullopt when the bytes are not a well-formed server message.
std::optional<ServerMessageView> read_server_message(std::string_view bytes);

}  // namespace quenlar::fuzz
