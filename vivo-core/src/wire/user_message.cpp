/*
 * Decodes a client UserMessage into a list of UserInstruction values. UserMessage::decode walks
 * the top-level fields. For each instruction, read_instruction collects its embedded Keystroke,
 * ResizeMessage and ThemeMessage into a ParsedInstruction. read_message drives each embedded level
 * with a Reader that knows its depth. Unknown field numbers are skipped, a known number with the
 * wrong wire type fails, and any error aborts the whole decode.
 */
#include "vivo-core/src/wire/user_message.hpp"

#include <optional>

namespace quenlar {
namespace {

using protobuf::DecodeError;
using protobuf::Field;
using protobuf::Reader;
using protobuf::WireType;

// Colours keep only their low 24 bits: 0x12345678 becomes 0x345678.
constexpr std::uint32_t kRgbMask = 0xFFFFFF;

// Numbers are scoped to their message, so one value recurs across messages; for example, 1 is both
// the instruction field and fg.
enum FieldNumber : std::uint32_t {
  kInstructionField = 1,  // UserMessage
  kKeystrokeField = 2,    // UserInstruction
  kResizeField = 3,
  kThemeField = 107,
  kKeysField = 4,  // Keystroke
  kWidthField = 5,  // ResizeMessage
  kHeightField = 6,
  kFgField = 1,  // ThemeMessage
  kBgField = 2,
  kCursorField = 3,
  kPaletteField = 4,
};

// What one UserInstruction carried; each embedded message that occurs more
// than once is merged into the same record.
struct ParsedInstruction {
  // Each member is set on the first occurrence of its field. Later occurrences decode into the
  // same object, overwriting its scalar fields or appending to its palette.
  std::optional<Keystroke> keystroke;
  std::optional<ResizeMessage> resize;
  std::optional<ThemeMessage> theme;
};

using Status = std::expected<void, DecodeError>;

// Decodes an embedded message one level below its parent, handing every field
// to on_field; on_field returns false for a known field of the wrong wire type.
template <class OnField>
Status read_message(std::string_view bytes, int parent_depth, OnField&& on_field) {
  // Each embedded level counts one below its parent, and exceeding kRecursionLimit fails before
  // any byte is read.
  const int depth = parent_depth + 1;
  if (depth > protobuf::kRecursionLimit) return std::unexpected(DecodeError::TooDeep);
  Reader reader(bytes, depth);
  while (!reader.at_end()) {
    const auto field = reader.next();
    if (!field) return std::unexpected(field.error());
    // The message's own depth is handed on, so messages nested inside it count from this level.
    const Status handled = on_field(*field, depth);
    if (!handled) return handled;
  }
  return {};
}

Status wrong_type() { return std::unexpected(DecodeError::WrongWireType); }

Status read_keystroke(std::string_view bytes, int depth, Keystroke& into) {
  return read_message(bytes, depth, [&](const Field& field, int) -> Status {
    // Other field numbers are ignored, and among repeated keys fields the last one wins.
    if (field.number != kKeysField) return {};
    if (field.type != WireType::LengthDelimited) return wrong_type();
    into.keys = std::string(field.bytes);
    return {};
  });
}

Status read_resize(std::string_view bytes, int depth, ResizeMessage& into) {
  return read_message(bytes, depth, [&](const Field& field, int) -> Status {
    if (field.number != kWidthField && field.number != kHeightField) return {};
    if (field.type != WireType::Varint) return wrong_type();
    // Only the low 16 bits stay: 65537 gives 1.
    const auto value = static_cast<std::uint16_t>(field.varint);
    (field.number == kWidthField ? into.width : into.height) = value;
    return {};
  });
}

Status read_theme(std::string_view bytes, int depth, ThemeMessage& into) {
  return read_message(bytes, depth, [&](const Field& field, int) -> Status {
    switch (field.number) {
      case kFgField:
      case kBgField:
      case kCursorField: {
        if (field.type != WireType::Varint) return wrong_type();
        // fg, bg and cursor are numbered 1 to 3, so number - kFgField indexes this array as 0 to
        // 2.
        std::uint32_t* targets[] = {&into.fg, &into.bg, &into.cursor};
        *targets[field.number - kFgField] = static_cast<std::uint32_t>(field.varint) & kRgbMask;
        return {};
      }
      case kPaletteField:
        // Palette entries arrive either one per varint field or packed in a length-delimited run;
        // both forms append in arrival order.
        if (field.type == WireType::Varint) {
          into.palette.push_back(static_cast<std::uint32_t>(field.varint) & kRgbMask);
          return {};
        }
        if (field.type != WireType::LengthDelimited) return wrong_type();
        return protobuf::read_packed_varints(field.bytes, [&](std::uint64_t value) {
          into.palette.push_back(static_cast<std::uint32_t>(value) & kRgbMask);
        });
      default:
        return {};
    }
  });
}

Status read_instruction(std::string_view bytes, int depth, ParsedInstruction& into) {
  return read_message(bytes, depth, [&](const Field& field, int own_depth) -> Status {
    switch (field.number) {
      case kKeystrokeField:
        if (field.type != WireType::LengthDelimited) return wrong_type();
        if (!into.keystroke) into.keystroke.emplace();
        return read_keystroke(field.bytes, own_depth, *into.keystroke);
      case kResizeField:
        if (field.type != WireType::LengthDelimited) return wrong_type();
        if (!into.resize) into.resize.emplace();
        return read_resize(field.bytes, own_depth, *into.resize);
      case kThemeField:
        if (field.type != WireType::LengthDelimited) return wrong_type();
        if (!into.theme) into.theme.emplace();
        return read_theme(field.bytes, own_depth, *into.theme);
      default:
        return {};
    }
  });
}

}  // namespace

std::expected<std::vector<UserInstruction>, DecodeError> UserMessage::decode(
    std::string_view bytes) {
  std::vector<UserInstruction> decoded;
  Reader reader(bytes);
  while (!reader.at_end()) {
    const auto field = reader.next();
    if (!field) return std::unexpected(field.error());
    if (field->number != kInstructionField) continue;
    if (field->type != WireType::LengthDelimited) {
      return std::unexpected(DecodeError::WrongWireType);
    }
    ParsedInstruction parsed;
    // The top-level reader is at depth 0, so an instruction is read at depth 1 and its embedded
    // messages at depth 2.
    const Status status = read_instruction(field->bytes, reader.depth(), parsed);
    if (!status) return std::unexpected(status.error());
    // Only one member is kept, keystroke before resize before theme; an instruction with none of
    // them adds nothing.
    if (parsed.keystroke) {
      decoded.emplace_back(std::move(*parsed.keystroke));
    } else if (parsed.resize) {
      decoded.emplace_back(*parsed.resize);
    } else if (parsed.theme) {
      decoded.emplace_back(std::move(*parsed.theme));
    }
  }
  return decoded;
}

}  // namespace quenlar
