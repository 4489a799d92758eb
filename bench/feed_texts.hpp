#pragma once
// The generated texts the feed is measured with: plain ASCII lines, SGR-dense
// coloured words, CJK text and short numbered lines, each at least `bytes`
// long (the last line is whole). The same bytes every time, so the wire test
// pins what they make the renderer send.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quenlar::bench {

inline std::string plain_ascii(std::size_t bytes) {
  std::string out;
  const std::string_view words = "the quick brown fox jumps over the lazy dog while 0123456789 sheep sleep ";
  std::size_t w = 0;
  while (out.size() < bytes) {
    for (int col = 0; col < 79; ++col) out += words[w++ % words.size()];
    out += "\r\n";
  }
  return out;
}

inline std::string sgr_dense(std::size_t bytes) {
  std::string out;
  int n = 0;
  while (out.size() < bytes) {
    for (int word = 0; word < 8; ++word, ++n) {
      out += "\x1b[";
      out += std::to_string(30 + n % 8);
      if (n % 3 == 0) out += ";1";
      if (n % 5 == 0) out += ";48;5;" + std::to_string(n % 256);
      out += "mword";
      out += std::to_string(n % 100);
      out += "\x1b[0m ";
    }
    out += "\r\n";
  }
  return out;
}

inline std::string cjk(std::size_t bytes) {
  std::string out;
  std::uint32_t cp = 0x4E00;
  while (out.size() < bytes) {
    for (int i = 0; i < 39; ++i) {
      // Three UTF-8 bytes per character.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      cp = cp == 0x9FFF ? 0x4E00 : cp + 1;
    }
    out += "\r\n";
  }
  return out;
}

inline std::string seq_lines(std::size_t bytes) {
  std::string out;
  for (unsigned n = 1; out.size() < bytes; ++n) {
    out += std::to_string(n);
    out += "\r\n";
  }
  return out;
}

struct FeedText {
  const char* name;  // bench/compare_feed names the files after these
  std::string (*make)(std::size_t bytes);
};
inline constexpr FeedText kFeedTexts[] = {
    {"plain-ascii", plain_ascii}, {"sgr-dense", sgr_dense}, {"cjk", cjk}, {"seq-lines", seq_lines}};

}  // namespace quenlar::bench
