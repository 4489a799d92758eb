#pragma once
// SGR sequences seen lately and what each made of the pen. A program sends
// its few changes of colour again and again; the same sequence applied to
// the same pen is then neither parsed nor looked up in the style table
// again: the pen, its style id and the parameters the parser leaves come
// from here. Two ways per set, chosen by a hash of the pen's id and the
// parameter bytes, the one used last first. A sequence is kept the second
// time it is seen lately, so a stream of sequences seen once (a colour of
// its own per cell) costs a note of each and leaves the changes that come
// back where they are. The ids it holds count as held in a collection.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vt/src/screen/grid/style_table.hpp"

namespace quenlar {

class SgrCache {
 public:
  // Sequences kept: more than the colour changes a program takes turns with.
  static constexpr std::size_t kSets = 64;
  static constexpr std::size_t kWays = 2;
  // Longest parameter bytes kept ("38;2;255;255;255" fits), and most
  // parameters; longer sequences are parsed each time.
  static constexpr std::size_t kMaxBytes = 16;
  static constexpr std::size_t kMaxParams = 8;

  struct Entry {
    StyleId from = kNoId;
    std::uint32_t length = 0;
    std::uint64_t bytes[2] = {0, 0};  // as load() reads them
    Style to{};
    StyleId to_id = kDefaultStyleId;
    std::uint32_t param_count = 0;
    std::array<std::uint16_t, kMaxParams> params{};
  };

  // A sequence on a pen, as find and insert look for it: made once for both.
  struct Key {
    StyleId from = kNoId;
    std::uint32_t length = 0;
    std::uint64_t bytes[2] = {0, 0};
    std::uint64_t hash = 0;
    bool kept = false;  // within the limits
  };
  static Key key_of(StyleId from, std::string_view bytes) {
    Key k;
    if (bytes.size() > kMaxBytes) return k;
    k.from = from;
    k.length = static_cast<std::uint32_t>(bytes.size());
    load(bytes, k.bytes);
    k.hash = hash_of(from, bytes.size(), k.bytes);
    k.kept = true;
    return k;
  }

  // What the sequence made of the pen, or nullptr. A hit becomes its set's
  // first way.
  const Entry* find(const Key& k) {
    if (slots_.empty() || !k.kept) return nullptr;
    Entry* set = &slots_[set_of(k.hash) * kWays];
    const auto same = [&](const Entry& e) {
      return e.from == k.from && e.length == k.length && e.bytes[0] == k.bytes[0] && e.bytes[1] == k.bytes[1];
    };
    if (same(set[0])) return &set[0];
    if (!same(set[1])) return nullptr;
    std::swap(set[0], set[1]);
    return &set[0];
  }

  // Keeps what the sequence made, the second time it is seen lately;
  // nothing for sequences beyond the limits.
  void insert(const Key& k, const Style& to, StyleId to_id, std::span<const std::uint32_t> params) {
    if (!k.kept || params.size() > kMaxParams) return;
    if (slots_.empty()) {
      slots_.resize(kSets * kWays);
      seen_.resize(kSeen);
    }
    // First seen: only noted.
    const auto note = static_cast<std::uint32_t>(k.hash) | 1;
    if (std::uint32_t& seen = seen_[(k.hash >> 32) % kSeen]; seen != note) {
      seen = note;
      return;
    }
    // The new sequence takes the first way; the one used last moves to the
    // second, dropping the one used before it.
    Entry* set = &slots_[set_of(k.hash) * kWays];
    set[1] = set[0];
    Entry& e = set[0];
    e.from = k.from;
    e.length = k.length;
    e.bytes[0] = k.bytes[0];
    e.bytes[1] = k.bytes[1];
    e.to = to;
    e.to_id = to_id;
    e.param_count = static_cast<std::uint32_t>(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) e.params[i] = static_cast<std::uint16_t>(params[i]);
  }

  void clear() {
    slots_.clear();
    seen_.clear();
  }
  void mark(StyleMarks& marks) const {
    for (const Entry& e : slots_) {
      if (e.from == kNoId) continue;
      marks.mark(e.from);
      marks.mark(e.to_id);
    }
  }

  static constexpr StyleId kNoId = 0xFFFFFFFF;

 private:
  // The bytes as two words, read with fixed-size loads that overlap where
  // the bytes are fewer than the words hold: with the length they give the
  // bytes back, and nothing is copied on the way.
  static void load(std::string_view bytes, std::uint64_t (&key)[2]) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    if (n >= 8) {
      std::memcpy(&key[0], p, 8);
      std::memcpy(&key[1], p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t a;
      std::uint32_t b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      key[0] = a;
      key[1] = b;
    } else if (n > 0) {
      key[0] = static_cast<unsigned char>(p[0]) | std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
               std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
      key[1] = 0;
    } else {
      key[0] = 0;
      key[1] = 0;
    }
  }
  static std::uint64_t hash_of(StyleId from, std::size_t length, const std::uint64_t (&key)[2]) {
    std::uint64_t h = key[0] * 0x9E3779B97F4A7C15ull ^ key[1] * 0xC2B2AE3D27D4EB4Full;
    return h ^ (std::uint64_t{from} << 8 | length) * 0x165667B19E3779F9ull;
  }
  static std::size_t set_of(std::uint64_t h) { return static_cast<std::size_t>(h >> 58) % kSets; }

  // Notes of the sequences seen lately: the low word of their hash, odd.
  static constexpr std::size_t kSeen = 256;

  std::vector<Entry> slots_;  // empty until the first sequence is seen
  std::vector<std::uint32_t> seen_;
};

}  // namespace quenlar
