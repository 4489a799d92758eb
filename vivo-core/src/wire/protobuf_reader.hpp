#pragma once
// Protocol Buffers wire reading over a byte view, strict about malformed input:
// keys above 32 bits, wire types 6 and 7, field number 0, varints longer than
// ten bytes or wider than 64 bits, lengths past the end, unmatched end-group
// keys and nesting deeper than the recursion limit are all errors. Groups are
// passed over up to their matching end.

#include <cstdint>
#include <expected>
#include <string_view>

#include "vivo-core/src/wire/protobuf_writer.hpp"

namespace quenlar::protobuf {

enum class DecodeError : std::uint8_t {
  Truncated,          // a varint, fixed value or length runs past the end
  BadVarint,          // more than ten bytes, or wider than 64 bits
  BadKey,             // above 32 bits, wire type 6 or 7, or field number 0
  WrongWireType,      // a known field with another wire type than its schema's
  UnmatchedEndGroup,  // an end-group key without its start
  TooDeep,            // more nested messages or groups than the recursion limit
};

// Each embedded message or group entered takes one level; input that needs more fails.
inline constexpr int kRecursionLimit = 100;

struct Field {
  std::uint32_t number = 0;
  WireType type = WireType::Varint;
  std::uint64_t varint = 0;  // the value of a Varint field
  std::string_view bytes;    // the contents of a LengthDelimited field
};

class Reader {
 public:
  // depth: the levels already entered by the messages around this one.
  explicit Reader(std::string_view input, int depth = 0) : rest_(input), depth_(depth) {}

  bool at_end() const { return rest_.empty(); }
  int depth() const { return depth_; }

  // The next field with its value. A group is passed over whole and returned
  // with type StartGroup and no value.
  std::expected<Field, DecodeError> next();

 private:
  std::expected<std::uint64_t, DecodeError> read_varint();
  std::expected<void, DecodeError> skip_group(std::uint32_t number, int depth);
  std::expected<Field, DecodeError> read_field(int depth);

  std::string_view rest_;
  int depth_;
};

// Decodes one varint from the front of input and removes it there.
std::expected<std::uint64_t, DecodeError> take_varint(std::string_view& input);

// Reads every varint of a packed run, calling sink(value) for each.
template <class Sink>
std::expected<void, DecodeError> read_packed_varints(std::string_view run, Sink&& sink) {
  while (!run.empty()) {
    const auto value = take_varint(run);
    if (!value) return std::unexpected(value.error());
    sink(*value);
  }
  return {};
}

}  // namespace quenlar::protobuf
