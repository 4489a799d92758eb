#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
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

// The fragments of one instruction as the splitter sends them, copied out.
std::vector<Fragment> fragments_of(FragmentSplitter& splitter, const Instruction& instruction) {
  std::vector<Fragment> out;
  splitter.for_each_fragment(instruction, [&](const FragmentView& fragment) {
    out.push_back(Fragment{fragment.id, fragment.fragment_num, fragment.final, std::string(fragment.contents)});
  });
  return out;
}

// Their payloads.
std::vector<std::string> payloads_of(FragmentSplitter& splitter, const Instruction& instruction) {
  std::vector<std::string> out;
  for (const Fragment& fragment : fragments_of(splitter, instruction)) out.push_back(wire(fragment));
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
  EXPECT_EQ(fragments_of(splitter, instruction)[0].id, 1u);
  EXPECT_EQ(fragments_of(splitter, instruction)[0].id, 1u);
  instruction.ack_num = 1;
  EXPECT_EQ(fragments_of(splitter, instruction)[0].id, 2u);
  instruction.diff.reset();  // presence counts
  EXPECT_EQ(fragments_of(splitter, instruction)[0].id, 3u);
  instruction.diff = "";
  EXPECT_EQ(fragments_of(splitter, instruction)[0].id, 4u);

  // Streams too large to keep are told apart by their digest, and a small
  // one after a large one is never taken for it.
  const std::string large = noise(2 * kRetainedBufferCapacity, 7);
  std::string changed = large;
  changed[large.size() / 2] ^= 1;
  const std::pair<std::string, std::uint64_t> steps[] = {
      {large, 5}, {large, 5}, {changed, 6}, {large, 7}, {"abc", 8}, {"abc", 8}, {large, 9},
  };
  for (const auto& [diff, id] : steps) {
    EXPECT_EQ(fragments_of(splitter, sample_instruction(diff))[0].id, id) << diff.size() << " bytes";
  }
}

TEST(FragmentSplitter, EachInstructionIsOneCompleteStream) {
  FragmentSplitter reusable;
  reusable.ensure_compressor();
  FragmentSplitter one_off;
  for (const std::string diff : {"first diff", "second diff, longer than the first"}) {
    const auto fragments = fragments_of(reusable, sample_instruction(diff));
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0].contents, fragments_of(one_off, sample_instruction(diff))[0].contents);
    EXPECT_EQ(inflate_once(fragments[0].contents), sample_instruction(diff).encode_to_vec());
  }
}

// What zlib's own one-call compress2 makes of the input at our level.
std::string one_call_stream(std::string_view input) {
  uLongf length = compressBound(static_cast<uLong>(input.size()));
  std::string out(length, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                      reinterpret_cast<const Bytef*>(input.data()), static_cast<uLong>(input.size()),
                      kDeflateLevel),
            Z_OK);
  out.resize(length);
  return out;
}

// Screen-update-like text: a direct foreground and background colour for
// every cell, as whole-screen updates in true colour are.
std::string colour_cells(std::size_t cells) {
  std::string out;
  for (std::uint32_t colour = 1; colour <= cells; ++colour) {
    out += "\x1b[38;2;" + std::to_string(colour >> 16) + ";" + std::to_string((colour >> 8) & 0xFF) + ";" +
           std::to_string(colour & 0xFF) + ";48;2;" + std::to_string(~colour & 0xFF) + ";1;2m";
    out += static_cast<char>('a' + colour % 26);
  }
  return out;
}

// The input cut at these offsets.
std::vector<std::string_view> cut(std::string_view input, std::vector<std::size_t> offsets) {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (const std::size_t at : offsets) {
    const std::size_t to = std::min(std::max(at, from), input.size());
    pieces.push_back(input.substr(from, to - from));
    from = to;
  }
  pieces.push_back(input.substr(from));
  return pieces;
}

TEST(Codecs, PiecesCompressToTheBytesOfTheWholeInput) {
  struct Input {
    const char* name;
    std::string bytes;
  };
  const Input inputs[] = {
      {"empty", ""},
      {"one byte", "a"},
      {"text", "the quick brown fox jumps over the lazy dog " + std::string(3000, 'x') + noise(2000, 4)},
      // Larger compressed than the first buffer: the stream grows.
      {"noise", noise(70000, 5)},
      {"one byte repeated", std::string(1 << 20, 'a')},
      {"colour cells", colour_cells(60000)},
  };
  Compressor compressor;  // reused across every case, as the transport's is
  std::mt19937 random(6);
  for (const Input& input : inputs) {
    const std::string want = one_call_stream(input.bytes);
    const std::size_t n = input.bytes.size();
    std::vector<std::vector<std::string_view>> splits = {
        {input.bytes},
        cut(input.bytes, {10, n > 5 ? n - 5 : 0}),  // head, diff and tail, as an instruction's
        cut(input.bytes, {0, 0, n / 3, n / 3, n}),  // empty pieces among them
    };
    std::vector<std::size_t> offsets;
    for (int i = 0; i < 20; ++i) offsets.push_back(n == 0 ? 0 : random() % n);
    std::sort(offsets.begin(), offsets.end());
    splits.push_back(cut(input.bytes, offsets));
    if (n <= 8000) {
      std::vector<std::size_t> every(n);
      for (std::size_t i = 0; i < n; ++i) every[i] = i + 1;
      splits.push_back(cut(input.bytes, every));
    }
    for (std::size_t s = 0; s < splits.size(); ++s) {
      // Whatever out held before, and whatever its room, is replaced.
      std::string out = s % 2 == 0 ? std::string("left over") : std::string(1 << 16, 'z');
      compressor.compress(splits[s], out);
      EXPECT_TRUE(out == want) << input.name << ", split " << s << ": " << out.size() << " bytes, want "
                               << want.size();
    }
    std::string whole;
    compressor.compress(std::string_view(input.bytes), whole);
    EXPECT_TRUE(whole == want) << input.name;
    EXPECT_TRUE(compress_once(input.bytes) == want) << input.name;
  }
}

// Random lowercase letters: about 4.7 bits a byte, so deflate gets them to
// a little over half their size, short of the 4:1 a first buffer assumes.
std::string letters(std::size_t length, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(length, '\0');
  for (char& c : out) c = static_cast<char>('a' + random() % 26);
  return out;
}

// The output string's room before a stream is written into it: a fresh
// string, one left by earlier streams at each power of two from 1 KiB to
// 1 MiB, and one far larger than any stream here. A stream whose first
// buffer lies between such a room and twice it is where a string may hand
// out more room than was asked for.
TEST(Codecs, StreamsRoundTripWhateverRoomTheOutputHeld) {
  struct History {
    std::string name;
    std::size_t room;  // 0: fresh
    bool power_of_two = false;
  };
  std::vector<History> histories = {{"fresh", 0}};
  for (std::size_t room = 1024; room <= (std::size_t{1} << 20); room *= 2)
    histories.push_back({"left at " + std::to_string(room), room, true});
  histories.push_back({"larger than needed", std::size_t{16} << 20});

  struct Kind {
    const char* name;
    std::string (*make)(std::size_t, std::uint32_t);
  };
  const Kind kinds[] = {
      {"compresses well", [](std::size_t n, std::uint32_t) {
         std::string out;
         while (out.size() < n) out += "$ ls -l\r\ntotal 0\r\n\x1b[1;34mdrwxr-xr-x\x1b[m 2 user user 4096 .\r\n";
         out.resize(n);
         return out;
       }},
      {"worse than 4:1", letters},
      {"not at all", noise},
  };

  Compressor compressor;  // one for every case, as the transport keeps one
  Decompressor decompressor;
  std::string inflated;
  for (const History& history : histories) {
    // 6x the room makes the first buffer (a quarter of the input) one and a
    // half times the room.
    std::vector<std::size_t> sizes = {5000, 24000};
    if (history.power_of_two) sizes.push_back(6 * history.room + 1);
    for (const Kind& kind : kinds) {
      for (const std::size_t size : sizes) {
        const std::string input = kind.make(size, static_cast<std::uint32_t>(size));
        std::string out;
        out.reserve(history.room);
        compressor.compress(std::string_view(input), out);
        const std::string where = history.name + ", " + kind.name + ", " + std::to_string(size) + " bytes";
        EXPECT_TRUE(out == one_call_stream(input)) << where;
        ASSERT_TRUE(decompressor.inflate(out, inflated)) << where;
        EXPECT_TRUE(inflated == input) << where;
      }
    }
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
