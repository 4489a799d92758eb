/*
 * Parses a server message strictly and refuses any shape a client would not expect. Each top-level
 * field must be a length-delimited instruction holding exactly one length-delimited item, whose
 * rank from order_of must rise from item to item. Screen data and echo numbers pass their own
 * checks before they land in the view.
 */
#include "fuzz/src/server_message_reader.hpp"

#include "src/state/server_message.hpp"
#include "vivo-core/src/wire/protobuf_reader.hpp"

namespace quenlar::fuzz {

namespace {

namespace pb = protobuf;
using namespace server_message_field;

// The one field of an embedded message, when it holds exactly one.
std::optional<pb::Field> only_field(std::string_view body) {
  pb::Reader reader(body);
  const auto field = reader.next();
  // A body with a second field, or one whose first field fails to read, is refused.
  if (!field || !reader.at_end()) return std::nullopt;
  return *field;
}

// The order in which a message carries its instructions.
int order_of(std::uint32_t field) {
  switch (field) {
    case kCapabilities: return 0;
    case kScreenUpdate: return 1;
    case kEchoReport: return 2;
    default: return -1;
  }
}

// Requiring room for both markers stops a short string from matching when the begin and end
// markers would overlap.
bool is_bracketed(std::string_view data) {
  return data.size() >= kSyncBegin.size() + kSyncEnd.size() && data.starts_with(kSyncBegin) &&
         data.ends_with(kSyncEnd);
}

}  // namespace

std::optional<ServerMessageView> read_server_message(std::string_view bytes) {
  ServerMessageView view;
  int last = -1;
  pb::Reader message(bytes);
  // Empty input skips the loop and gives a view with nothing set.
  while (!message.at_end()) {
    const auto instruction = message.next();
    if (!instruction || instruction->number != kInstruction ||
        instruction->type != pb::WireType::LengthDelimited) {
      return std::nullopt;
    }
    const auto item = only_field(instruction->bytes);
    if (!item || item->type != pb::WireType::LengthDelimited) return std::nullopt;
    const int order = order_of(item->number);
    // Unknown items rank -1 and so always fail; a repeat or a step back fails too, e.g. an echo
    // report (2) followed by a screen update (1).
    if (order <= last) return std::nullopt;
    last = order;
    if (item->number == kCapabilities) {
      view.capabilities = true;
    } else if (item->number == kScreenUpdate) {
      const auto data = only_field(item->bytes);
      if (!data || data->number != kData || !is_bracketed(data->bytes)) return std::nullopt;
      view.screen = data->bytes;
    } else {
      const auto num = only_field(item->bytes);
      if (!num || num->number != kEchoedNum || num->type != pb::WireType::Varint) return std::nullopt;
      view.echoed_num = num->varint;
    }
  }
  return view;
}

}  // namespace quenlar::fuzz
