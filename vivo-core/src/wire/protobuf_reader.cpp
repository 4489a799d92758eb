/*
 * Reads Protocol Buffers fields from a view that shrinks as it is consumed. A Reader keeps the
 * unread bytes in rest_, and each next() decodes one key and consumes that field's value.
 * Length-delimited contents come back as views into the same input. Groups are consumed by
 * skip_group, which peeks at each key and recurses through read_field, so each nested group adds
 * one level, bounded by kRecursionLimit.
 */
#include "vivo-core/src/wire/protobuf_reader.hpp"

namespace quenlar::protobuf {
namespace {

// A 64-bit value needs at most ten 7-bit groups.
constexpr int kMaxVarintBytes = 10;
// Keys are 32-bit: field number and wire type.
constexpr std::uint64_t kMaxKey = 0xFFFFFFFF;

}  // namespace

// Groups of seven bits are little-endian, low group first: bytes AC 02 give 0x2C | (2 << 7) = 300.
// The input is shortened only once a byte with its top bit clear ends the varint, so on any error
// it is left as it was.
std::expected<std::uint64_t, DecodeError> take_varint(std::string_view& input) {
  std::uint64_t value = 0;
  for (int i = 0; i < kMaxVarintBytes; ++i) {
    if (static_cast<std::size_t>(i) >= input.size()) return std::unexpected(DecodeError::Truncated);
    const auto byte = static_cast<unsigned char>(input[static_cast<std::size_t>(i)]);
    // The tenth byte holds only the top bit of a 64-bit value.
    if (i == kMaxVarintBytes - 1 && byte > 1) return std::unexpected(DecodeError::BadVarint);
    value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
    if ((byte & 0x80) == 0) {
      input.remove_prefix(static_cast<std::size_t>(i) + 1);
      return value;
    }
  }
  return std::unexpected(DecodeError::BadVarint);
}

std::expected<std::uint64_t, DecodeError> Reader::read_varint() { return take_varint(rest_); }

std::expected<Field, DecodeError> Reader::next() { return read_field(depth_); }

// The key splits as number = key >> 3 and type = key & 7, so key 0x0A is field 1, LengthDelimited.
// A failure after the key has been read leaves rest_ partly consumed.
std::expected<Field, DecodeError> Reader::read_field(int depth) {
  const auto key = read_varint();
  if (!key) return std::unexpected(key.error());
  const std::uint64_t type_bits = *key & 7;
  if (*key > kMaxKey || type_bits > 5 || (*key >> 3) == 0) {
    return std::unexpected(DecodeError::BadKey);
  }
  Field field;
  field.number = static_cast<std::uint32_t>(*key >> 3);
  field.type = static_cast<WireType>(type_bits);
  switch (field.type) {
    case WireType::Varint: {
      const auto value = read_varint();
      if (!value) return std::unexpected(value.error());
      field.varint = *value;
      return field;
    }
    case WireType::Fixed64:
    case WireType::Fixed32: {
      const std::size_t size = field.type == WireType::Fixed64 ? 8 : 4;
      if (rest_.size() < size) return std::unexpected(DecodeError::Truncated);
      rest_.remove_prefix(size);
      return field;
    }
    case WireType::LengthDelimited: {
      const auto length = read_varint();
      if (!length) return std::unexpected(length.error());
      if (*length > rest_.size()) return std::unexpected(DecodeError::Truncated);
      // bytes points into the caller's input, so it stays valid only as long as that buffer does.
      field.bytes = rest_.substr(0, static_cast<std::size_t>(*length));
      rest_.remove_prefix(static_cast<std::size_t>(*length));
      return field;
    }
    case WireType::StartGroup: {
      // The group's fields are consumed here one level deeper; the caller sees only a StartGroup
      // field with no value.
      const auto skipped = skip_group(field.number, depth + 1);
      if (!skipped) return std::unexpected(skipped.error());
      return field;
    }
    case WireType::EndGroup:
      return std::unexpected(DecodeError::UnmatchedEndGroup);
  }
  return std::unexpected(DecodeError::BadKey);
}

// Passes over the fields of a group up to its end-group key; nested groups
// recurse, each taking one more level.
std::expected<void, DecodeError> Reader::skip_group(std::uint32_t number, int depth) {
  if (depth > kRecursionLimit) return std::unexpected(DecodeError::TooDeep);
  while (true) {
    if (rest_.empty()) return std::unexpected(DecodeError::Truncated);
    // Peek at the key: an end-group key closes this group when it matches.
    std::string_view probe = rest_;
    const auto key = take_varint(probe);
    if (!key) return std::unexpected(key.error());
    // A key above 32 bits is not taken as an end here; read_field then rejects it as BadKey.
    if (*key <= kMaxKey && (*key & 7) == static_cast<std::uint64_t>(WireType::EndGroup)) {
      // An end-group key for another number, such as start 5 closed by end 6, fails instead of
      // closing an outer group.
      if ((*key >> 3) != number) return std::unexpected(DecodeError::UnmatchedEndGroup);
      rest_ = probe;
      return {};
    }
    const auto field = read_field(depth);
    if (!field) return std::unexpected(field.error());
  }
}

}  // namespace quenlar::protobuf
