#include "vivo-core/src/fuzz.hpp"

#include <string>
#include <variant>
#include <vector>

#include "base/src/check.hpp"
#include "vivo-core/src/compression.hpp"
#include "vivo-core/src/crypto.hpp"
#include "vivo-core/src/fragments.hpp"
#include "vivo-core/src/wire/instruction.hpp"
#include "vivo-core/src/wire/user_message.hpp"

namespace quenlar::fuzz {
namespace {

Session fuzz_session() {
  SessionKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i * 7);
  return Session(key);
}

std::uint64_t first_bytes_as_number(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8 && i < bytes.size(); ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

}  // namespace

void fuzz_one_datagram_open(std::string_view bytes) {
  Session session = fuzz_session();
  const auto opened = session.decrypt(bytes);
  if (bytes.size() < kMinDatagramBytes) {
    check(!opened && opened.error() == DecryptError::Truncated, "short datagram not Truncated");
  } else if (opened) {
    check(opened->payload.size() == bytes.size() - kMinDatagramBytes, "payload length");
  } else {
    check(opened.error() == DecryptError::BadTag, "long datagram not BadTag");
  }

  if (bytes.size() < kTimestampBytes) return;
  const std::uint64_t seq = first_bytes_as_number(bytes);
  const auto direction = (seq & 1) != 0 ? Direction::FromServer : Direction::FromClient;
  const std::string sealed = session.encrypt(direction, seq, bytes);
  const auto reopened = session.decrypt(sealed);
  check(reopened.has_value(), "sealed datagram does not open");
  check(reopened->seq == (seq & ~(std::uint64_t{1} << 63)) && reopened->direction == direction,
        "nonce tail");
  check(reopened->payload == bytes.substr(kTimestampBytes), "payload");
  std::string damaged = sealed;
  const std::size_t bit = seq % (damaged.size() * 8);
  damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
  const auto rejected = session.decrypt(damaged);
  check(!rejected && rejected.error() == DecryptError::BadTag, "damaged datagram opened");
}

void fuzz_one_reassembly(std::string_view bytes) {
  // The bytes as fragments from a peer.
  FragmentReassembly reusable;
  reusable.ensure_decompressor();
  FragmentReassembly one_off;
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(rest[0]),
                                                     rest.size() - 1);
    const std::string_view payload = rest.substr(1, length);
    rest.remove_prefix(1 + length);
    check(reusable.add(payload) == one_off.add(payload), "codecs disagree");
  }

  // The bytes as an instruction encoding, sent in pieces in an order they choose.
  const std::string stream = compress_once(bytes);
  const std::size_t piece = 1 + (bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 64);
  const std::vector<Fragment> fragments = split_into_fragments(9, piece, stream);
  FragmentReassembly reassembly;
  reassembly.ensure_decompressor();
  std::optional<Instruction> delivered;
  std::vector<bool> sent(fragments.size(), false);
  std::size_t remaining = fragments.size();
  for (std::size_t i = 0; remaining > 0; ++i) {
    const auto choice = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : i;
    const std::size_t index = choice % fragments.size();
    std::string payload;
    fragments[index].append_wire_form(payload);
    delivered = reassembly.add(payload);
    if (!sent[index]) {
      sent[index] = true;
      --remaining;
    }
    check(remaining == 0 || !delivered, "delivered before every fragment arrived");
  }
  const auto decoded = Instruction::decode(bytes);
  check(decoded.has_value() == delivered.has_value(), "delivery differs from decoding");
  if (decoded) check(*decoded == *delivered, "delivered instruction differs");
}

void fuzz_one_instruction(std::string_view bytes) {
  const auto decoded = Instruction::decode(bytes);
  if (!decoded) return;
  const std::string encoded = decoded->encode_to_vec();
  check(encoded.size() <= bytes.size(), "canonical encoding longer than its source");
  const auto again = Instruction::decode(encoded);
  check(again.has_value() && *again == *decoded, "instruction does not round-trip");
}

void fuzz_one_user_message(std::string_view bytes) {
  const auto decoded = UserMessage::decode(bytes);
  if (!decoded) return;
  check(decoded->size() <= bytes.size() / 2, "more instructions than the input can hold");
  for (const UserInstruction& instruction : *decoded) {
    if (const auto* theme = std::get_if<ThemeMessage>(&instruction)) {
      check(theme->fg <= 0xFFFFFF && theme->bg <= 0xFFFFFF && theme->cursor <= 0xFFFFFF,
            "theme colour above 24 bits");
      for (const std::uint32_t entry : theme->palette) check(entry <= 0xFFFFFF, "palette entry");
    }
  }
}

}  // namespace quenlar::fuzz
