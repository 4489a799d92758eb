#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "vivo-core/src/compression.hpp"
#include "vivo-core/src/fragments.hpp"
#include "vivo-core/tests/test_bytes.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;
using testing::hex_bytes;

std::string wire(const Fragment& fragment) {
  std::string out;
  fragment.append_wire_form(out);
  return out;
}

// Bytes that deflate does not shrink, so the compressed length is known roughly.
std::string noise(std::size_t length, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(length, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

Instruction sample_instruction(std::string diff) {
  Instruction instruction;
  instruction.protocol_version = 2;
  instruction.old_num = 0;
  instruction.new_num = 1;
  instruction.ack_num = 0;
  instruction.throwaway_num = 0;
  instruction.diff = std::move(diff);
  return instruction;
}

TEST(FragmentSplit, CutsIntoPiecesOfTheFragmentSize) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> pieces;
  };
  const Case cases[] = {
      {0, {0}}, {1, {1}}, {1200, {1200}}, {2400, {1200, 1200}}, {2401, {1200, 1200, 1}},
  };
  for (const Case& c : cases) {
    const std::string bytes = noise(c.length, 1);
    const auto fragments = split_into_fragments(42, kFragmentSize, bytes);
    ASSERT_EQ(fragments.size(), c.pieces.size()) << c.length;
    std::string joined;
    for (std::size_t i = 0; i < fragments.size(); ++i) {
      EXPECT_EQ(fragments[i].id, 42u);
      EXPECT_EQ(fragments[i].fragment_num, i);
      EXPECT_EQ(fragments[i].final, i + 1 == fragments.size());
      EXPECT_EQ(fragments[i].contents.size(), c.pieces[i]);
      joined += fragments[i].contents;
    }
    EXPECT_EQ(joined, bytes);
  }
}

TEST(FragmentSplit, WireFormIsIdThenFinalBitAndNumber) {
  const Fragment last{0x0102030405060708, 2, true, "xy"};
  EXPECT_EQ(escape_bytes(wire(last)), escape_bytes(hex_bytes("01 02 03 04 05 06 07 08 80 02") + "xy"));
  const Fragment first{1, 0x7FFF, false, ""};
  EXPECT_EQ(escape_bytes(wire(first)), escape_bytes(hex_bytes("00 00 00 00 00 00 00 01 7F FF")));
}

// The payloads of one instruction as the splitter sends them.
std::vector<std::string> payloads_of(FragmentSplitter& splitter, const Instruction& instruction) {
  std::vector<std::string> out;
  for (const Fragment& fragment : splitter.make_fragments(instruction)) out.push_back(wire(fragment));
  return out;
}

TEST(FragmentReassembly, AssemblesInAnyOrderCountingDuplicatesOnce) {
  FragmentSplitter splitter;
  splitter.ensure_compressor();
  const Instruction instruction = sample_instruction(noise(3000, 2));
  const auto payloads = payloads_of(splitter, instruction);
  ASSERT_EQ(payloads.size(), 3u);
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {0, 0, 2, 2, 1}, {2, 1, 1, 0},
  };
  for (const auto& order : orders) {
    for (const bool reusable : {true, false}) {
      FragmentReassembly reassembly;
      if (reusable) reassembly.ensure_decompressor();
      std::optional<Instruction> delivered;
      for (std::size_t i = 0; i < order.size(); ++i) {
        delivered = reassembly.add(payloads[static_cast<std::size_t>(order[i])]);
        EXPECT_EQ(delivered.has_value(), i + 1 == order.size()) << i;
      }
      ASSERT_TRUE(delivered.has_value());
      EXPECT_EQ(*delivered, instruction);
      // A later copy of any fragment delivers the instruction again.
      EXPECT_EQ(reassembly.add(payloads[1]), instruction);
    }
  }
}

TEST(FragmentReassembly, NewerIdsReplaceOlderOnesAndStaleIdsAreDropped) {
  const auto fragment = [](std::uint64_t id, std::uint16_t num, bool final, std::string contents) {
    return wire(Fragment{id, num, final, std::move(contents)});
  };
  const std::string stream = compress_once(sample_instruction("d").encode_to_vec());
  const std::string head = stream.substr(0, 5);
  const std::string tail = stream.substr(5);

  FragmentReassembly reassembly;
  reassembly.ensure_decompressor();
  EXPECT_FALSE(reassembly.add(fragment(7, 0, false, head)));
  // Id 6 is older: dropped, and the assembly of 7 stays.
  EXPECT_FALSE(reassembly.add(fragment(6, 1, true, "junk")));
  EXPECT_EQ(reassembly.add(fragment(7, 1, true, tail)), sample_instruction("d"));

  // Id 9 discards the partial assembly of id 8, whose fragments are then stale.
  EXPECT_FALSE(reassembly.add(fragment(8, 0, false, head)));
  EXPECT_FALSE(reassembly.add(fragment(9, 1, true, tail)));
  EXPECT_FALSE(reassembly.add(fragment(8, 1, true, tail)));
  EXPECT_FALSE(reassembly.add(fragment(8, 0, false, head)));
  EXPECT_EQ(reassembly.add(fragment(9, 0, false, head)), sample_instruction("d"));

  // Short payloads are dropped; ten bytes are a fragment with empty contents.
  EXPECT_FALSE(reassembly.add(fragment(11, 0, true, "").substr(0, 9)));
  EXPECT_EQ(reassembly.add(fragment(11, 0, true, "")), Instruction{});
  // A corrupt stream or an undecodable instruction delivers nothing.
  EXPECT_FALSE(reassembly.add(fragment(12, 0, true, "not zlib")));
  EXPECT_FALSE(reassembly.add(fragment(13, 0, true, compress_once(hex_bytes("0F")))));
}

TEST(FragmentSplitter, UnchangedInstructionKeepsItsId) {
  FragmentSplitter splitter;
  Instruction instruction = sample_instruction("abc");
  EXPECT_EQ(splitter.make_fragments(instruction)[0].id, 1u);
  EXPECT_EQ(splitter.make_fragments(instruction)[0].id, 1u);
  instruction.ack_num = 1;
  EXPECT_EQ(splitter.make_fragments(instruction)[0].id, 2u);
  instruction.diff.reset();  // presence counts
  EXPECT_EQ(splitter.make_fragments(instruction)[0].id, 3u);
  instruction.diff = "";
  EXPECT_EQ(splitter.make_fragments(instruction)[0].id, 4u);
}

TEST(FragmentSplitter, EachInstructionIsOneCompleteStream) {
  FragmentSplitter reusable;
  reusable.ensure_compressor();
  FragmentSplitter one_off;
  for (const std::string diff : {"first diff", "second diff, longer than the first"}) {
    const auto fragments = reusable.make_fragments(sample_instruction(diff));
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0].contents, one_off.make_fragments(sample_instruction(diff))[0].contents);
    EXPECT_EQ(inflate_once(fragments[0].contents), sample_instruction(diff).encode_to_vec());
  }
}

std::string with_bad_adler(std::string stream) {
  stream.back() = static_cast<char>(stream.back() ^ 1);
  return stream;
}

std::string with_preset_dictionary() {
  z_stream z{};
  deflateInit(&z, 6);
  const char dictionary[] = "dictionary";
  deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary), sizeof dictionary - 1);
  std::string in = "dictionary dictionary";
  std::string out(256, '\0');
  z.next_in = reinterpret_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

TEST(Codecs, InflateResults) {
  const std::string plain = "the quick brown fox jumps over the lazy dog, twice: " + noise(5000, 3);
  const std::string stream = compress_once(plain);
  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"whole stream", stream, plain},
      {"bytes after the end are ignored", stream + "trailing", plain},
      {"truncated stream gives what inflated so far", stream.substr(0, stream.size() - 4), plain},
      {"truncated header gives nothing", stream.substr(0, 1), ""},
      {"empty input", "", ""},
      {"bad Adler-32", with_bad_adler(stream), std::nullopt},
      {"preset dictionary", with_preset_dictionary(), std::nullopt},
      {"raw deflate without a header", stream.substr(2), std::nullopt},
  };
  Decompressor decompressor;
  std::string out;
  for (const Case& c : cases) {
    EXPECT_EQ(inflate_once(c.input), c.expected) << c.name;
    const bool ok = decompressor.inflate(c.input, out);  // reused across cases
    EXPECT_EQ(ok, c.expected.has_value()) << c.name;
    if (ok) {
      EXPECT_EQ(out, *c.expected) << c.name;
    }
  }
  // A stream cut in the middle yields a prefix of the plaintext.
  const auto half = inflate_once(stream.substr(0, stream.size() / 2));
  ASSERT_TRUE(half.has_value());
  EXPECT_LT(half->size(), plain.size());
  EXPECT_EQ(plain.substr(0, half->size()), *half);
}

TEST(Codecs, InflatedSizeIsCapped) {
  Decompressor decompressor;
  std::string out;
  EXPECT_TRUE(decompressor.inflate(compress_once(std::string(kMaxInflatedBytes, 'a')), out));
  EXPECT_EQ(out.size(), kMaxInflatedBytes);
  EXPECT_FALSE(decompressor.inflate(compress_once(std::string(kMaxInflatedBytes + 1, 'a')), out));
}

}  // namespace
}  // namespace quenlar
