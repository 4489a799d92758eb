#include "vivo-core/src/fuzz.hpp"

#include <algorithm>
#include <optional>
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

// An input of the compression target, made from a few fuzz bytes so that
// short fuzz inputs reach streams of megabytes. One record:
//   byte 0   bits 0-1 kind: 0 the bytes that follow, 1 a repeated pattern,
//            2 random lowercase letters (they compress worse than 4:1),
//            3 random bytes (they do not compress); bits 2-4 a shift
//   bytes 1-2 a length, little-endian, shifted left by the shift
//   then     kind 0: up to that many bytes; kind 1: a pattern length byte
//            (1 + b % 32) and the pattern; kinds 2 and 3: a 4-byte seed
class CompressionInputs {
 public:
  explicit CompressionInputs(std::string_view bytes) : rest_(bytes) {}

  // The next input, or none once the bytes are used up.
  std::optional<std::string> next() {
    if (rest_.size() < 3) return std::nullopt;
    const auto head = static_cast<unsigned char>(rest_[0]);
    const std::size_t count =
        (static_cast<std::size_t>(static_cast<unsigned char>(rest_[1])) |
         static_cast<std::size_t>(static_cast<unsigned char>(rest_[2])) << 8)
        << ((head >> 2) & 7);
    rest_.remove_prefix(3);
    const std::size_t length = std::min(count, budget_);
    budget_ -= length;
    switch (head & 3) {
      case 0: {
        const std::string_view literal = take(length);
        return std::string(literal);
      }
      case 1: {
        const std::string_view length_byte = take(1);
        const std::size_t pattern_length = 1 + (length_byte.empty() ? 0u : static_cast<unsigned char>(length_byte[0])) % 32;
        const std::string_view pattern = take(pattern_length);
        std::string out;
        out.reserve(length);
        while (!pattern.empty() && out.size() < length) out.append(pattern.substr(0, length - out.size()));
        return out;
      }
      default: {
        std::uint64_t state = first_bytes_as_number(take(4)) | 1;
        const bool letters = (head & 3) == 2;
        std::string out(length, '\0');
        for (char& c : out) {
          // xorshift64: any fixed stream of bytes will do.
          state ^= state << 13;
          state ^= state >> 7;
          state ^= state << 17;
          c = letters ? static_cast<char>('a' + (state >> 32) % 26) : static_cast<char>(state >> 56);
        }
        return out;
      }
    }
  }

 private:
  // Up to n bytes from the front.
  std::string_view take(std::size_t n) {
    const std::string_view taken = rest_.substr(0, n);
    rest_.remove_prefix(taken.size());
    return taken;
  }

  // All inputs together stay at a few megabytes, so every run is quick.
  static constexpr std::size_t kInputBudget = std::size_t{8} << 20;

  std::string_view rest_;
  std::size_t budget_ = kInputBudget;
};

}  // namespace

void fuzz_one_compression_roundtrip(std::string_view bytes) {
  Compressor compressor;
  Decompressor decompressor;
  std::string stream;  // reused, as the transport reuses its spare buffer
  std::string inflated;
  CompressionInputs inputs(bytes);
  while (const std::optional<std::string> input = inputs.next()) {
    compressor.compress(*input, stream);
    check(decompressor.inflate(stream, inflated), "a stream does not inflate");
    check(inflated == *input, "a stream inflates to other bytes");
    check(stream == compress_once(*input), "a reused compressor and buffer make other bytes");
  }
}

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
