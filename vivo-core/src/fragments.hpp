#pragma once
// Instructions on the wire: encoded, compressed as one zlib stream, and cut
// into numbered fragments, one per datagram.
//
// Fragment wire form (big-endian): id u64, then final * 0x8000 + fragment_num
// (15 bits), then the contents.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vivo-core/src/compression.hpp"
#include "vivo-core/src/wire/instruction.hpp"

namespace quenlar {

inline constexpr std::size_t kFragmentHeaderBytes = 10;
// Bytes of contents per fragment: keeps the largest datagram at 1238 bytes.
inline constexpr std::size_t kFragmentSize = 1200;
// Buffers of both directions are kept for the next instruction up to this
// capacity, so ordinary frames allocate none while one large frame pins nothing.
inline constexpr std::size_t kRetainedBufferCapacity = 65536;

struct Fragment {
  std::uint64_t id = 0;
  std::uint16_t fragment_num = 0;
  bool final = false;
  std::string contents;

  // Appends the wire form to out.
  void append_wire_form(std::string& out) const;

  friend bool operator==(const Fragment&, const Fragment&) = default;
};

// Consecutive pieces of fragment_size bytes, the last one shorter; only the
// last is final. Empty input gives one empty final fragment.
std::vector<Fragment> split_into_fragments(std::uint64_t id, std::size_t fragment_size,
                                           std::string_view bytes);

// Send side: gives each instruction its id and turns it into fragments.
class FragmentSplitter {
 public:
  // Creates the reusable compressor when it is absent.
  void ensure_compressor();

  // An instruction equal to the last one (every field, presence included) keeps
  // its id; any other gets the next one, starting at 1.
  std::vector<Fragment> make_fragments(const Instruction& instruction);

 private:
  std::optional<Instruction> last_instruction_;
  std::optional<Compressor> compressor_;
  std::string spare_buffer_;
  std::uint64_t next_instruction_id_ = 0;
  std::size_t fragment_size_ = kFragmentSize;
};

// Receive side: collects the fragments of the newest instruction id.
class FragmentReassembly {
 public:
  // Creates the reusable decompressor when it is absent.
  void ensure_decompressor();

  // Adds one datagram payload. Returns the decoded instruction when the
  // assembly is complete (again for every later copy of one of its fragments);
  // none for short payloads, older ids, incomplete assemblies, corrupt streams
  // and undecodable instructions.
  std::optional<Instruction> add(std::string_view payload);

 private:
  std::optional<Instruction> complete();

  std::vector<std::optional<std::string>> slots_;
  std::optional<Decompressor> decompressor_;
  std::string inflate_buffer_;
  std::optional<std::uint64_t> current_id_;
  std::optional<std::uint64_t> total_;
  std::uint64_t arrived_ = 0;
};

}  // namespace quenlar
