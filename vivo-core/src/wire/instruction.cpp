/*
 * Encodes and decodes the Instruction as protobuf fields 1 to 7: varints for the numbers and
 * length-delimited bytes for the diff and the chaff. One field walker drives encoding.
 * encode_parts splits the output around the diff so that the diff need not be copied, and
 * encode_to_vec joins the three parts. Decoding keeps the last value of a repeated field and skips
 * field numbers it does not know.
 */
#include "vivo-core/src/wire/instruction.hpp"

#include "base/src/check.hpp"
#include "vivo-core/src/wire/protobuf_writer.hpp"

namespace quenlar {
namespace {

using protobuf::DecodeError;
using protobuf::WireType;

enum FieldNumber : std::uint32_t {
  kProtocolVersionField = 1,
  kOldNumField = 2,
  kNewNumField = 3,
  kAckNumField = 4,
  kThrowawayNumField = 5,
  kDiffField = 6,
  kChaffField = 7,
};

// Calls number(field, value) and bytes(field, text) for every present field,
// in field-number order; the size pass and the write pass share it.
template <class Number, class Bytes>
void for_each_present_field(const Instruction& instruction, Number&& number, Bytes&& bytes) {
  if (instruction.protocol_version) number(kProtocolVersionField, *instruction.protocol_version);
  if (instruction.old_num) number(kOldNumField, *instruction.old_num);
  if (instruction.new_num) number(kNewNumField, *instruction.new_num);
  if (instruction.ack_num) number(kAckNumField, *instruction.ack_num);
  if (instruction.throwaway_num) number(kThrowawayNumField, *instruction.throwaway_num);
  if (instruction.diff) bytes(kDiffField, std::string_view(*instruction.diff));
  if (instruction.chaff) bytes(kChaffField, std::string_view(*instruction.chaff));
}

}  // namespace

EncodedInstruction Instruction::encode_parts() const {
  EncodedInstruction parts;
  // Every field before the diff goes to the head and every one after it to
  // the tail; the diff's own bytes are viewed, not copied.
  std::string* part = &parts.head;
  for_each_present_field(
      *this,
      [&](std::uint32_t field, std::uint64_t value) {
        protobuf::append_varint_field(*part, field, value);
      },
      [&](std::uint32_t field, std::string_view text) {
        if (field == kDiffField) {
          // Only the key and the length are written here. A 300-byte diff appends the key byte
          // 0x32 and the varint 0xAC 0x02.
          protobuf::append_key(*part, field, WireType::LengthDelimited);
          protobuf::append_varint(*part, text.size());
          // parts.diff views this Instruction's own string, so the parts hold only while the
          // Instruction lives unchanged.
          parts.diff = text;
          // Chaff, field 7, is then written to the tail after the diff.
          part = &parts.tail;
        } else {
          protobuf::append_bytes_field(*part, field, text);
        }
      });
  return parts;
}

std::string Instruction::encode_to_vec() const {
  const EncodedInstruction parts = encode_parts();
  std::string out;
  // One reserve covers the head, the diff and the tail, so the appends do not reallocate.
  out.reserve(parts.head.size() + parts.diff.size() + parts.tail.size());
  out.append(parts.head).append(parts.diff).append(parts.tail);
  return out;
}

std::expected<Instruction, DecodeError> Instruction::decode(std::string_view bytes) {
  Instruction instruction;
  protobuf::Reader reader(bytes);
  // A repeated field overwrites the earlier value, so the last occurrence wins.
  while (!reader.at_end()) {
    const auto field = reader.next();
    if (!field) return std::unexpected(field.error());
    const auto expect = [&](WireType type) { return field->type == type; };
    switch (field->number) {
      case kProtocolVersionField:
        if (!expect(WireType::Varint)) return std::unexpected(DecodeError::WrongWireType);
        // The varint is narrowed to 32 bits and keeps only the low bits, so 2^32 + 2 decodes as 2.
        instruction.protocol_version = static_cast<std::uint32_t>(field->varint);
        break;
      case kOldNumField:
      case kNewNumField:
      case kAckNumField:
      case kThrowawayNumField: {
        if (!expect(WireType::Varint)) return std::unexpected(DecodeError::WrongWireType);
        // Field numbers 2 to 5 index this table in order: field 2 minus kOldNumField is slot 0.
        // The table order must match the enum.
        std::optional<std::uint64_t>* targets[] = {&instruction.old_num, &instruction.new_num,
                                                   &instruction.ack_num,
                                                   &instruction.throwaway_num};
        *targets[field->number - kOldNumField] = field->varint;
        break;
      }
      case kDiffField:
        if (!expect(WireType::LengthDelimited)) return std::unexpected(DecodeError::WrongWireType);
        // The bytes are copied out, so the Instruction does not depend on the input buffer.
        instruction.diff = std::string(field->bytes);
        break;
      case kChaffField:
        if (!expect(WireType::LengthDelimited)) return std::unexpected(DecodeError::WrongWireType);
        instruction.chaff = std::string(field->bytes);
        break;
      default:
        break;  // fields the schema does not name are passed over
    }
  }
  return instruction;
}

}  // namespace quenlar
