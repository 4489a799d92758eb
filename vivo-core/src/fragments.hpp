#pragma once
// Instructions on the wire: encoded, compressed as one zlib stream, and cut
// into numbered fragments, one per datagram.
//
// Fragment wire form (big-endian): id u64, then final * 0x8000 + fragment_num
// (15 bits), then the contents.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vivo-core/src/compression.hpp"
#include "vivo-core/src/stream_digest.hpp"
#include "vivo-core/src/wire/instruction.hpp"

namespace quenlar {

inline constexpr std::size_t kFragmentHeaderBytes = 10;
// Bytes of contents per fragment: keeps the largest datagram at 1238 bytes.
inline constexpr std::size_t kFragmentSize = 1200;
// Buffers of both directions are kept for the next instruction up to this
// capacity, so ordinary frames allocate none while one large frame pins nothing.
inline constexpr std::size_t kRetainedBufferCapacity = 65536;

// A fragment whose contents lie in a stream held elsewhere.
struct FragmentView {
  std::uint64_t id = 0;
  std::uint16_t fragment_num = 0;
  bool final = false;
  std::string_view contents;

  // Appends the wire form to out.
  void append_wire_form(std::string& out) const;
};

struct Fragment {
  std::uint64_t id = 0;
  std::uint16_t fragment_num = 0;
  bool final = false;
  std::string contents;

  FragmentView view() const { return FragmentView{id, fragment_num, final, contents}; }
  // Appends the wire form to out.
  void append_wire_form(std::string& out) const { view().append_wire_form(out); }

  friend bool operator==(const Fragment&, const Fragment&) = default;
};

// Calls emit(const FragmentView&) for consecutive pieces of fragment_size
// bytes, the last one shorter, in order; only the last is final. Empty input
// gives one empty final fragment.
template <class Emit>
void for_each_fragment_of(std::uint64_t id, std::size_t fragment_size, std::string_view bytes, Emit&& emit) {
  std::size_t offset = 0;
  std::uint16_t fragment_num = 0;
  do {
    const std::size_t length = std::min(fragment_size, bytes.size() - offset);
    const std::string_view contents = bytes.substr(offset, length);
    offset += length;
    emit(FragmentView{id, fragment_num++, offset == bytes.size(), contents});
  } while (offset < bytes.size());
}

// The id of the instruction a datagram payload carries a fragment of; none
// for a payload shorter than a fragment's header.
std::optional<std::uint64_t> fragment_id_of(std::string_view payload);

// The same pieces, each with a copy of its contents.
std::vector<Fragment> split_into_fragments(std::uint64_t id, std::size_t fragment_size,
                                           std::string_view bytes);

// Send side: gives each instruction its id and turns it into fragments.
class FragmentSplitter {
 public:
  // Creates the reusable compressor when it is absent.
  void ensure_compressor();

  // Compresses the instruction as one stream and calls
  // emit(const FragmentView&) for each of its fragments in order; the views
  // last only as long as the call. An instruction equal to the last one
  // (every field, presence included) keeps its id; any other gets the next
  // one, starting at 1. The diff is read where it lies: no copy of the
  // instruction, its encoding or its fragments is made or kept.
  template <class Emit>
  void for_each_fragment(const Instruction& instruction, Emit&& emit) {
    const std::string_view stream = compress_and_number(instruction);
    for_each_fragment_of(next_instruction_id_, fragment_size_, stream, emit);
    release_large_stream();
  }

 private:
  // Compresses into stream_ and picks the id; returns the stream.
  std::string_view compress_and_number(const Instruction& instruction);
  void release_large_stream();

  // Equal instructions compress to equal streams, so the last stream tells
  // an instruction sent again: kept itself while it is small (never empty),
  // by its digest when larger, so a large one is not kept.
  std::string last_small_stream_;
  std::optional<StreamDigest> last_digest_;
  std::optional<Compressor> compressor_;
  std::string stream_;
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
