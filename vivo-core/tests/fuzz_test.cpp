#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vivo-core/src/fuzz.hpp"
#include "vivo-core/src/wire/instruction.hpp"
#include "vivo-core/src/wire/user_message.hpp"
#include "vivo-core/tests/test_bytes.hpp"

namespace quenlar {
namespace {

using testing::hex_bytes;

// Valid inputs to start mutations from, so the decoders get past their first byte.
std::vector<std::string> seed_inputs() {
  Instruction full;
  full.protocol_version = 2;
  full.old_num = 3;
  full.new_num = UINT64_MAX;
  full.ack_num = 300;
  full.throwaway_num = 3;
  full.diff = "\x0A\x04\x12\x02\x22\x00";
  full.chaff = "x";
  return {
      full.encode_to_vec(),
      hex_bytes("08 02 10 00 18 01 20 00 28 00"),
      // UserMessage: keystroke, resize, theme with a packed palette, a group.
      hex_bytes("0A 05 12 03 22 01 61 0A 06 1A 04 28 50 30 18 0A 0C DA 06 09 08 FF FF 03 22 03 "
                "01 02 03 0A 04 4B 08 01 4C"),
      // Fragment records: a length byte, then id, word and contents.
      hex_bytes("0C 00 00 00 00 00 00 00 01 80 00 78 9C 0A 00 00 00 00 00 00 00 02 00 01"),
      std::string(40, '\0'),
  };
}

// A copy of the input with a few random bytes changed, inserted or removed.
std::string mutate(std::string input, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    const std::size_t at = input.empty() ? 0 : random() % (input.size() + 1);
    switch (random() % 4) {
      case 0:
        if (at < input.size()) input[at] = static_cast<char>(random());
        break;
      case 1:
        if (at < input.size()) input[at] = static_cast<char>(input[at] ^ (1 << (random() % 8)));
        break;
      case 2:
        input.insert(at, 1, static_cast<char>(random()));
        break;
      default:
        if (at < input.size()) input.erase(at, 1 + random() % 3);
        break;
    }
  }
  return input;
}

std::string random_bytes(std::mt19937& random) {
  std::string out(random() % 300, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

TEST(Fuzz, EveryDecoderTakesArbitraryBytes) {
  struct Target {
    const char* name;
    std::function<void(std::string_view)> fuzz_one;
    int rounds;  // reassembly grows its slots to the fragment numbers it sees, so it is slower
  };
  const Target targets[] = {
      {"datagram open", fuzz::fuzz_one_datagram_open, 2000},
      {"reassembly", fuzz::fuzz_one_reassembly, 400},
      {"instruction", fuzz::fuzz_one_instruction, 5000},
      {"user message", fuzz::fuzz_one_user_message, 5000},
  };
  const std::vector<std::string> seeds = seed_inputs();
  ASSERT_TRUE(Instruction::decode(seeds[0]).has_value());
  ASSERT_EQ(UserMessage::decode(seeds[2]).value_or(std::vector<UserInstruction>{}).size(), 3u);
  for (const auto& [name, fuzz_one, rounds] : targets) {
    SCOPED_TRACE(name);
    std::mt19937 random(20240611);
    for (const std::string& seed : seeds) fuzz_one(seed);
    for (int i = 0; i < rounds; ++i) {
      fuzz_one(random_bytes(random));
      fuzz_one(mutate(seeds[random() % seeds.size()], random));
    }
  }
}

}  // namespace
}  // namespace quenlar
