#pragma once
// The transport's own message, sent in both directions. Every field is
// optional with explicit presence: a present 0 is encoded, an absent field is not.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "vivo-core/src/wire/protobuf_reader.hpp"

namespace quenlar {

// An instruction's encoding cut around the bytes of its diff: the fields
// before the diff with the diff's key and length, the diff itself where it
// lies, and the fields after it. Joined they are encode_to_vec(); handed to
// the compressor one after another, a large diff is never copied.
struct EncodedInstruction {
  std::string head;
  std::string_view diff;
  std::string tail;
};

struct Instruction {
  std::optional<std::uint32_t> protocol_version;  // field 1
  std::optional<std::uint64_t> old_num;           // field 2
  std::optional<std::uint64_t> new_num;           // field 3
  std::optional<std::uint64_t> ack_num;           // field 4
  std::optional<std::uint64_t> throwaway_num;     // field 5
  std::optional<std::string> diff;                // field 6
  std::optional<std::string> chaff;               // field 7

  // The encoding, fields in number order, in a buffer of exactly its size.
  std::string encode_to_vec() const;
  // The same encoding in its three parts; the diff part views this
  // instruction's diff.
  EncodedInstruction encode_parts() const;

  static std::expected<Instruction, protobuf::DecodeError> decode(std::string_view bytes);

  friend bool operator==(const Instruction&, const Instruction&) = default;
};

// The protocol version on every instruction this program sends.
inline constexpr std::uint32_t kProtocolVersion = 2;
// new_num of a sender that shuts down; ack_num of the acknowledgement of it.
inline constexpr std::uint64_t kShutdownNum = UINT64_MAX;

}  // namespace quenlar
