/*
 * Checks the protobuf-style decoders of Instruction and UserMessage against hand-built byte
 * strings, and also checks the Instruction encoder, its split around the diff, and the varint
 * writer. Small builders compose keys, varints, length-delimited fields and groups. describe turns
 * a decode into text, so each table row compares one string, with "error" standing for a failed
 * decode. Field 9 is unknown at every level, which makes it serve for skipped fields and nested
 * groups.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <variant>

#include "vivo-core/src/wire/instruction.hpp"
#include "vivo-core/src/wire/protobuf_writer.hpp"
#include "vivo-core/src/wire/user_message.hpp"
#include "vivo-core/tests/test_bytes.hpp"

namespace quenlar {
namespace {

using protobuf::WireType;
using testing::escape_bytes;
using testing::hex_bytes;

// Message builders for the cases below.
std::string varint(std::uint64_t value) {
  std::string out;
  protobuf::append_varint(out, value);
  return out;
}
std::string key(std::uint32_t field, WireType type) {
  std::string out;
  protobuf::append_key(out, field, type);
  return out;
}
std::string num(std::uint32_t field, std::uint64_t value) {
  return key(field, WireType::Varint) + varint(value);
}
std::string msg(std::uint32_t field, const std::string& contents) {
  return key(field, WireType::LengthDelimited) + varint(contents.size()) + contents;
}
std::string group(std::uint32_t field, const std::string& contents) {
  return key(field, WireType::StartGroup) + contents + key(field, WireType::EndGroup);
}
// Each pass wraps the previous result, so levels is the group nesting depth, and 0 gives an empty
// string.
std::string nested_groups(int levels) {
  std::string inner;
  for (int i = 0; i < levels; ++i) inner = group(9, inner);
  return inner;
}
// Field 9 in every wire type: unknown to every message of the schema.
std::string unknown_fields() {
  // The last group holds a varint, a bytes field and a group inside it, so skipping this group
  // means walking a nested group.
  return num(9, 300) + key(9, WireType::Fixed64) + std::string(8, '\x01') + msg(9, "zz") +
         key(9, WireType::Fixed32) + std::string(4, '\x02') +
         group(9, num(1, 5) + msg(2, "x") + group(3, num(4, 1)));
}
// These builders fix the UserMessage layout: an instruction is field 1, and inside it keystroke is
// 2, resize 3 and theme 107. The keys are field 4 inside the keystroke.
std::string user_instruction(const std::string& contents) { return msg(1, contents); }
std::string keystroke(const std::string& keys) { return msg(2, msg(4, keys)); }
std::string resize(const std::string& contents) { return msg(3, contents); }
std::string theme(const std::string& contents) { return msg(107, contents); }

// Prints only the fields that are present, in field-number order, so an absent field and a present
// zero look different ("throw=0 " against nothing).
std::string describe(const Instruction& in) {
  std::string out;
  const auto number = [&](const char* name, const auto& value) {
    if (!value) return;
    out += name;
    out += '=';
    out += std::to_string(*value);
    out += ' ';
  };
  number("v", in.protocol_version);
  number("old", in.old_num);
  number("new", in.new_num);
  number("ack", in.ack_num);
  number("throw", in.throwaway_num);
  if (in.diff) out += "diff=[" + escape_bytes(*in.diff) + "] ";
  if (in.chaff) out += "chaff=[" + escape_bytes(*in.chaff) + "] ";
  return out;
}

// Six uppercase hex digits with zero padding. A value above 24 bits would print more digits, so a
// masking failure shows in the text.
std::string hex6(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%06X", value);
  return buffer;
}

// Writes one tag per entry in list order: K for keys, R for width x height, and T for foreground,
// background, cursor and then the palette. The final branch treats every other alternative as
// ThemeMessage.
std::string describe(const std::vector<UserInstruction>& list) {
  std::string out;
  for (const UserInstruction& item : list) {
    if (const auto* k = std::get_if<Keystroke>(&item)) {
      out += "K[" + escape_bytes(k->keys) + "] ";
    } else if (const auto* r = std::get_if<ResizeMessage>(&item)) {
      out += "R[" + std::to_string(r->width) + "x" + std::to_string(r->height) + "] ";
    } else {
      const auto& t = std::get<ThemeMessage>(item);
      out += "T[" + hex6(t.fg) + "," + hex6(t.bg) + "," + hex6(t.cursor) + ";";
      for (const auto p : t.palette) out += hex6(p) + ",";
      out += "] ";
    }
  }
  return out;
}

enum class Decoder { Instruction, UserMessage };

std::string decode_with(Decoder decoder, const std::string& bytes) {
  if (decoder == Decoder::Instruction) {
    const auto decoded = Instruction::decode(bytes);
    return decoded ? describe(*decoded) : "error";
  }
  const auto decoded = UserMessage::decode(bytes);
  return decoded ? describe(*decoded) : "error";
}

TEST(WireDecoders, TableOfCases) {
  constexpr auto I = Decoder::Instruction;
  constexpr auto U = Decoder::UserMessage;
  // Sixteen palette entries, 000000, 010101 up to 0F0F0F, built once as one packed run and once as
  // separate varint fields. Both must decode to the same text.
  const std::string palette16_packed = [] {
    std::string run;
    for (std::uint64_t i = 0; i < 16; ++i) run += varint(i * 0x010101);
    return msg(4, run);
  }();
  const std::string palette16_single = [] {
    std::string fields;
    for (std::uint64_t i = 0; i < 16; ++i) fields += num(4, i * 0x010101);
    return fields;
  }();
  std::string palette16_text = "T[000000,000000,000000;";
  for (std::uint32_t i = 0; i < 16; ++i) palette16_text += hex6(i * 0x010101) + ",";
  palette16_text += "] ";
  // Key 08 is field 1 as a varint with value 2. Fields 2 to 5 follow with 0, 1, 0 and 0. So
  // protocol_version, old, new, ack and throwaway are fields 1 to 5, and diff and chaff are fields
  // 6 and 7.
  const std::string sample = hex_bytes("08 02 10 00 18 01 20 00 28 00");
  const std::string sample_text = "v=2 old=0 new=1 ack=0 throw=0 ";

  struct Case {
    const char* name;
    Decoder decoder;
    std::string bytes;
    std::string expected;
  };
  // Worked rows. 0x100000002 keeps 2 for protocol_version. A tenth varint byte may only be 0 or 1,
  // because 9 x 7 = 63 bits come before it. Keys 0E and 0F are field 1 with wire types 6 and 7.
  // 100 bare groups pass and 101 fail; inside a keystroke, 98 groups plus the instruction and
  // keystroke messages reach the same limit. 65616 = 65536 + 80 gives width 80. In 0A 02 12 05,
  // the keystroke length runs past its two-byte instruction, which fails even though the buffer
  // holds more bytes.
  const Case cases[] = {
      {"ten-byte sample", I, sample, sample_text},
      {"empty instruction", I, "", ""},
      {"present empty diff", I, hex_bytes("32 00"), "diff=[] "},
      {"diff and chaff", I, msg(6, "ab") + msg(7, "c"), "diff=[ab] chaff=[c] "},
      {"unknown fields of every wire type", I, unknown_fields() + sample + unknown_fields(),
       sample_text},
      {"unmatched end-group", I, sample + key(9, WireType::EndGroup), "error"},
      {"end-group of another field", I, key(9, WireType::StartGroup) + key(10, WireType::EndGroup),
       "error"},
      {"group without its end", I, key(9, WireType::StartGroup) + num(1, 1), "error"},
      {"old_num length-delimited", I, sample + msg(2, ""), "error"},
      {"diff as a varint", I, num(6, 1), "error"},
      {"protocol_version fixed32", I, key(1, WireType::Fixed32) + "abcd", "error"},
      {"last value of a repeated field wins", I, num(2, 1) + num(2, 5) + msg(6, "a") + msg(6, "b"),
       "old=5 diff=[b] "},
      {"protocol_version keeps the low 32 bits", I, num(1, 0x100000002), "v=2 "},
      {"largest ten-byte varint", I, num(3, UINT64_MAX), "new=18446744073709551615 "},
      {"eleven-byte varint", I, hex_bytes("18 FF FF FF FF FF FF FF FF FF 81 01"), "error"},
      {"ten-byte varint wider than 64 bits", I, hex_bytes("18 FF FF FF FF FF FF FF FF FF 02"),
       "error"},
      {"varint cut off", I, hex_bytes("18 FF"), "error"},
      {"length past the end", I, hex_bytes("32 05 61 62"), "error"},
      {"fixed64 cut off", I, key(9, WireType::Fixed64) + "1234567", "error"},
      {"key above 32 bits", I, varint(std::uint64_t{1} << 32) + hex_bytes("00"), "error"},
      {"wire type 6", I, hex_bytes("0E 00"), "error"},
      {"wire type 7", I, hex_bytes("0F 00"), "error"},
      {"field number 0", I, hex_bytes("00 00"), "error"},
      {"groups 100 deep", I, nested_groups(100) + sample, sample_text},
      {"groups 101 deep", I, nested_groups(101) + sample, "error"},

      {"keystroke wins over resize and theme", U,
       user_instruction(resize(num(5, 80)) + theme(num(1, 1)) + msg(2, msg(4, "ls"))), "K[ls] "},
      {"resize wins over theme", U, user_instruction(theme(num(1, 1)) + resize(num(5, 80))),
       "R[80x0] "},
      {"empty keystroke, empty instruction", U,
       user_instruction(msg(2, "")) + user_instruction("") + user_instruction(keystroke("a")),
       "K[] K[a] "},
      {"resize width only", U, user_instruction(resize(num(5, 120))), "R[120x0] "},
      {"resize keeps the low 16 bits", U, user_instruction(resize(num(5, 65616) + num(6, 24))),
       "R[80x24] "},
      {"negative width", U,
       user_instruction(resize(num(5, static_cast<std::uint64_t>(std::int64_t{-1})))),
       "R[65535x0] "},
      {"theme colours masked to 24 bits", U,
       user_instruction(theme(num(1, 0xFF123456) + num(2, 0x1000000) + num(3, 0xABCDEF))),
       "T[123456,000000,ABCDEF;] "},
      {"palette packed", U, user_instruction(theme(palette16_packed)), palette16_text},
      {"palette single entries", U, user_instruction(theme(palette16_single)), palette16_text},
      {"palette runs concatenate", U,
       user_instruction(theme(msg(4, varint(1) + varint(2)) + num(4, 3) + msg(4, varint(4)))),
       "T[000000,000000,000000;000001,000002,000003,000004,] "},
      {"palette entry masked", U, user_instruction(theme(msg(4, varint(0xFFFFFFFFFF)))),
       "T[000000,000000,000000;FFFFFF,] "},
      {"palette run with a cut-off varint", U, user_instruction(theme(msg(4, hex_bytes("01 FF")))),
       "error"},
      {"palette fixed32", U, user_instruction(theme(key(4, WireType::Fixed32) + "abcd")), "error"},
      {"merged keystrokes keep the last keys", U,
       user_instruction(keystroke("a") + keystroke("b")), "K[b] "},
      {"merged resizes", U, user_instruction(resize(num(5, 100)) + resize(num(6, 30))),
       "R[100x30] "},
      {"merged themes accumulate the palette", U,
       user_instruction(theme(num(1, 1) + num(4, 7)) + theme(num(2, 2) + num(4, 8))),
       "T[000001,000002,000000;000007,000008,] "},
      {"unknown fields at every level", U,
       unknown_fields() +
           user_instruction(unknown_fields() + msg(2, unknown_fields() + msg(4, "x"))) +
           user_instruction(resize(unknown_fields() + num(6, 9))) +
           user_instruction(theme(unknown_fields())),
       "K[x] R[0x9] T[000000,000000,000000;] "},
      {"keys as a varint fails the whole message", U,
       user_instruction(keystroke("ok")) + user_instruction(msg(2, num(4, 1))), "error"},
      {"width length-delimited", U, user_instruction(resize(msg(5, ""))), "error"},
      {"keystroke as a varint", U, user_instruction(num(2, 1)), "error"},
      {"instruction as a varint", U, num(1, 1), "error"},
      {"varint cut off at the end", U, user_instruction(keystroke("a")) + hex_bytes("08 FF"),
       "error"},
      {"instruction longer than the message", U, hex_bytes("0A 05 12 00"), "error"},
      {"keystroke longer than its instruction", U, hex_bytes("0A 02 12 05 22 00 00 00"), "error"},
      {"groups up to the limit inside a keystroke", U,
       user_instruction(msg(2, nested_groups(98) + msg(4, "x"))), "K[x] "},
      {"groups past the limit inside a keystroke", U,
       user_instruction(msg(2, nested_groups(99) + msg(4, "x"))), "error"},
      {"unmatched end-group inside a resize", U,
       user_instruction(resize(key(9, WireType::EndGroup))), "error"},
  };
  // A failing row reports its name and its bytes in escaped form.
  for (const Case& c : cases) {
    EXPECT_EQ(decode_with(c.decoder, c.bytes), c.expected)
        << c.name << ": " << escape_bytes(c.bytes);
  }
}

TEST(WireDecoders, TruncationAnywhereFails) {
  Instruction full;
  full.protocol_version = 2;
  full.old_num = 300;
  full.new_num = UINT64_MAX;
  full.ack_num = 1;
  full.throwaway_num = 0;
  full.diff = "diff bytes";
  full.chaff = "c";
  const std::string instruction = full.encode_to_vec();
  // Field boundaries: the prefix ends right after a complete field.
  const std::size_t boundaries[] = {0, 2, 5, 16, 18, 20, 32};
  // The encoding is 35 bytes. 08 02 ends at 2, and 10 AC 02 for 300 ends at 5. Key 18 with ten
  // bytes for UINT64_MAX ends at 16, then 20 01 at 18 and 28 00 at 20. 32 0A with ten diff bytes
  // ends at 32, and 3A 01 'c' ends at 35. The full length is not in the loop.
  for (std::size_t length = 0; length < instruction.size(); ++length) {
    const bool boundary = std::find(std::begin(boundaries), std::end(boundaries), length) !=
                          std::end(boundaries);
    EXPECT_EQ(Instruction::decode(instruction.substr(0, length)).has_value(), boundary) << length;
  }
  // The whole message is one instruction field whose length covers the rest, so every cut from 1
  // byte up lands inside a field.
  const std::string user = user_instruction(keystroke("abc") + resize(num(5, 1)));
  for (std::size_t length = 1; length < user.size(); ++length) {
    EXPECT_FALSE(UserMessage::decode(user.substr(0, length)).has_value()) << length;
  }
}

// Present fields are written in field-number order. A present zero or empty value is still
// written, as 32 00 shows, and a message with nothing present gives no bytes.
TEST(InstructionEncoding, WritesPresentFieldsInOrder) {
  Instruction sample;
  sample.protocol_version = 2;
  sample.old_num = 0;
  sample.new_num = 1;
  sample.ack_num = 0;
  sample.throwaway_num = 0;
  EXPECT_EQ(escape_bytes(sample.encode_to_vec()),
            escape_bytes(hex_bytes("08 02 10 00 18 01 20 00 28 00")));

  Instruction empty_diff;
  empty_diff.diff = "";
  EXPECT_EQ(escape_bytes(empty_diff.encode_to_vec()), escape_bytes(hex_bytes("32 00")));
  EXPECT_EQ(Instruction{}.encode_to_vec(), "");

  Instruction full = sample;
  full.new_num = UINT64_MAX;
  full.diff = std::string(200, 'd');
  full.chaff = "chaff";
  // Twenty bytes reach the diff key 32, because the five number fields take 2 + 2 + 11 + 2 + 2 =
  // 19 bytes. The length 200 follows as C8 01: 200 - 128 = 72 = 0x48, plus the continuation bit,
  // then 1.
  const std::string encoded = full.encode_to_vec();
  EXPECT_EQ(escape_bytes(encoded.substr(0, 20)),
            escape_bytes(hex_bytes("08 02 10 00 18 FF FF FF FF FF FF FF FF FF 01 20 00 28 00 32")));
  EXPECT_EQ(escape_bytes(encoded.substr(20, 2)), escape_bytes(hex_bytes("C8 01")));
  const auto decoded = Instruction::decode(encoded);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, full);

  // The parts around the diff: the diff is viewed where it lies, and the
  // chaff after it goes to the tail.
  const EncodedInstruction parts = full.encode_parts();
  // The head runs through the diff's length prefix, which ends at byte 22. The pointer check shows
  // the diff part views full.diff in place.
  EXPECT_EQ(escape_bytes(parts.head), escape_bytes(encoded.substr(0, 22)));
  EXPECT_EQ(parts.diff.data(), full.diff->data());
  EXPECT_EQ(parts.diff.size(), full.diff->size());
  EXPECT_EQ(escape_bytes(parts.tail), escape_bytes(hex_bytes("3A 05") + "chaff"));
  // With no diff and no chaff, the head is the whole encoding and the other two parts stay empty.
  const EncodedInstruction numbers_only = sample.encode_parts();
  EXPECT_EQ(numbers_only.head, sample.encode_to_vec());
  EXPECT_TRUE(numbers_only.diff.empty() && numbers_only.tail.empty());
}

// Varints use seven bits a byte, low bits first, with 0x80 marking that more follow. 300 = 2 x 128
// + 44, so the bytes are 0x2C | 0x80 = AC, then 02. A key is field << 3 | wire type, so field 108
// with type 2 is 866 = 6 x 128 + 98, giving E2 06. The field size is that two-byte key, the
// two-byte length for 300 and the 300 bytes.
TEST(VarintWriter, MatchesTheWireFormat) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "00"},         {1, "01"},          {127, "7F"},
      {128, "80 01"},    {300, "AC 02"},     {16384, "80 80 01"},
      {UINT64_MAX, "FF FF FF FF FF FF FF FF FF 01"},
  };
  for (const auto& [value, hex] : cases) {
    EXPECT_EQ(escape_bytes(varint(value)), escape_bytes(hex_bytes(hex))) << value;
    EXPECT_EQ(protobuf::varint_size(value), hex_bytes(hex).size()) << value;
  }
  EXPECT_EQ(escape_bytes(key(108, WireType::LengthDelimited)), escape_bytes(hex_bytes("E2 06")));
  EXPECT_EQ(protobuf::bytes_field_size(108, 300), 2u + 2u + 300u);
}

}  // namespace
}  // namespace quenlar
