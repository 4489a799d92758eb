/*
 * Builds the server message by hand as protocol-buffer bytes: optional capabilities, then a screen
 * update whose data is the stream wrapped in the sync brackets, then an optional echo report, each
 * its own instruction field. Every length is a varint written before its contents, so each nested
 * length is worked out before any byte of its body goes out.
 */
#include "src/state/server_message.hpp"

#include "src/common/version.hpp"
#include "vivo-core/src/wire/protobuf_writer.hpp"

namespace quenlar {

namespace {

namespace pb = protobuf;
using namespace server_message_field;

// Capabilities
constexpr std::uint32_t kNameField = 1;
constexpr std::uint32_t kVersionField = 2;
constexpr std::uint32_t kCapability = 3;

// Always sent after name and version, in this order; the scrollback words follow from the flags.
constexpr std::string_view kFixedWords[] = {
    "theme-ext-107",     "queries",          "truecolor",         "bce",          "underline-styles",
    "osc8-links",        "cursor-shape",     "sync-output-2026",  "kitty-keyboard", "modify-other-keys",
    "osc52-relay",       "osc133-marks",     "osc9-notify",       "osc777-notify", "osc9-4-progress",
    "osc7-cwd",          "osc7501-status",
};

// Appends one ServerInstruction holding `body` as field `field`.
void append_instruction(std::string& out, std::uint32_t field, std::string_view body) {
  // The instruction's length is that of its one inner field, known before the field is written.
  const std::size_t inner = pb::bytes_field_size(field, body.size());
  pb::append_key(out, kInstruction, pb::WireType::LengthDelimited);
  pb::append_varint(out, inner);
  pb::append_bytes_field(out, field, body);
}

}  // namespace

std::string encode_server_message(std::optional<CapabilityFlags> capabilities, std::string stream,
                                  std::optional<std::uint64_t> echoed_num) {
  // Everything before the stream's bytes: the capabilities, then the screen
  // update's keys and lengths and the opening bracket.
  std::string head;
  if (capabilities) {
    std::string caps;
    pb::append_bytes_field(caps, kNameField, kProgramName);
    pb::append_bytes_field(caps, kVersionField, kVersion);
    for (const std::string_view w : kFixedWords) pb::append_bytes_field(caps, kCapability, w);
    if (capabilities->live) pb::append_bytes_field(caps, kCapability, "scrollback-live");
    if (capabilities->replay_capable) pb::append_bytes_field(caps, kCapability, "scrollback-replay");
    append_instruction(head, kCapabilities, caps);
  }
  std::string out;
  if (!stream.empty()) {
    // Lengths go inside out: a 100-byte stream gives data of 8 + 100 + 8 = 116 bytes, the update
    // wraps that field and the instruction wraps the update.
    const std::size_t data_len = kSyncBegin.size() + stream.size() + kSyncEnd.size();
    const std::size_t update_len = pb::bytes_field_size(kData, data_len);
    pb::append_key(head, kInstruction, pb::WireType::LengthDelimited);
    pb::append_varint(head, pb::bytes_field_size(kScreenUpdate, update_len));
    pb::append_key(head, kScreenUpdate, pb::WireType::LengthDelimited);
    pb::append_varint(head, update_len);
    pb::append_key(head, kData, pb::WireType::LengthDelimited);
    pb::append_varint(head, data_len);
    head.append(kSyncBegin);
    // In place where the stream's buffer has the room, as it mostly has.
    out = std::move(stream);
    // The head goes in front, so capabilities and the keys precede the stream's bytes.
    out.insert(0, head);
    out.append(kSyncEnd);
  } else {
    out = std::move(head);
  }
  // The echo report comes last; with no capabilities, stream or echo the result stays empty.
  if (echoed_num) {
    std::string echo;
    pb::append_varint_field(echo, kEchoedNum, *echoed_num);
    append_instruction(out, kEchoReport, echo);
  }
  return out;
}

}  // namespace quenlar
