#pragma once
// Seeded mixed output as busy programs write it, one piece at a time for the
// window's size: long lines that wrap many times, lines of words in palette
// and direct colours with backgrounds and attributes, CJK and Hangul text
// mixed with ASCII (so double-width characters meet the right margin), a
// full-screen program (the alternate screen, cursor addressing, whole-screen
// redraws, a scroll region), floods of short lines, and the shell-like mix of
// the screen-diff properties (src/tests/random_session.hpp). The same seed
// and sizes give the same bytes.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "src/tests/random_session.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"

namespace quenlar::stress {

class MixedOutput {
 public:
  explicit MixedOutput(std::uint64_t seed) : random_(seed) {}

  // The next piece for a window of cols x rows.
  std::string next(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    std::string out;
    const std::uint32_t kind = below(100);
    if (kind < 15) {
      long_line(out);
    } else if (kind < 35) {
      colour_lines(out);
    } else if (kind < 50) {
      wide_text_lines(out);
    } else if (kind < 65) {
      full_screen(out);
    } else if (kind < 80) {
      flood(out);
    } else {
      sessiontest::SessionGen mix(static_cast<std::uint32_t>(random_()), cols, rows);
      out += mix.burst(static_cast<int>(50 + below(400)));
      out += "\x1b[0m";
    }
    return out;
  }

 private:
  // Cells the full-screen program redraws per piece at most: two whole
  // screens at 1024 x 512, so a piece stays a few megabytes.
  static constexpr std::uint64_t kMaxRedrawCells = 2 * 1024 * 512;
  // Bytes of a flood of rows as wide as the window, at most (and 500 rows).
  static constexpr std::uint32_t kMaxFloodBytes = 4 << 20;

  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(random_() % n); }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  std::uint32_t cols() const { return static_cast<std::uint32_t>(cols_); }
  std::uint32_t rows() const { return static_cast<std::uint32_t>(rows_); }

  // A colour for SGR base 38 (foreground) or 48 (background): a palette
  // entry of the first sixteen or of all 256, or a direct colour.
  std::string colour(int base) {
    switch (below(4)) {
      case 0: return std::to_string(base - 8 + static_cast<int>(below(8)));
      case 1: return std::to_string(base) + ";5;" + std::to_string(below(256));
      default:
        return std::to_string(base) + ";2;" + std::to_string(below(256)) + ";" + std::to_string(below(256)) + ";" +
               std::to_string(below(256));
    }
  }

  std::string sgr() {
    static constexpr const char* kAttributes[] = {"1", "3", "4", "7", "9", "2", "22", "23", "24", "27"};
    std::string out = "\x1b[0;" + colour(38);
    if (chance(70)) out += ";" + colour(48);
    if (chance(40)) out += std::string(";") + kAttributes[below(std::size(kAttributes))];
    return out + "m";
  }

  void ascii_word(std::string& out, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) out.push_back(static_cast<char>('!' + below(94)));
  }

  // One double-width character: CJK, Hangul or a full-width form.
  void wide_char(std::string& out) {
    switch (below(3)) {
      case 0: push_utf8(out, 0x4E00 + below(0x5200)); break;
      case 1: push_utf8(out, 0xAC00 + below(0x2BA4)); break;
      default: push_utf8(out, 0xFF01 + below(0x5E)); break;
    }
  }

  void long_line(std::string& out) {
    const std::uint32_t length = cols() * (1 + below(20)) + below(cols());
    for (std::uint32_t written = 0; written < length;) {
      if (chance(5)) out += sgr();
      const std::uint32_t word = 1 + below(30);
      ascii_word(out, word);
      out += ' ';
      written += word + 1;
    }
    out += "\x1b[0m\r\n";
  }

  void colour_lines(std::string& out) {
    for (std::uint32_t line = 1 + below(rows()); line > 0; --line) {
      for (std::uint32_t cells = below(2 * cols()); cells > 0;) {
        out += sgr();
        const std::uint32_t word = std::min(cells, 1 + below(12));
        ascii_word(out, word);
        cells -= word;
      }
      out += "\x1b[0m\r\n";
    }
  }

  void wide_text_lines(std::string& out) {
    for (std::uint32_t line = 1 + below(rows()); line > 0; --line) {
      if (chance(50)) out += sgr();
      for (std::uint32_t cells = below(3 * cols()); cells > 1;) {
        if (chance(70)) {
          wide_char(out);
          cells -= 2;
        } else {
          out.push_back(static_cast<char>('a' + below(26)));
          --cells;
        }
      }
      out += "\x1b[0m\r\n";
    }
  }

  // A row of exactly the window's width: styled words of ASCII and wide text.
  void full_row(std::string& out) {
    std::uint32_t cells = cols();
    while (cells > 0) {
      out += sgr();
      for (std::uint32_t word = 1 + below(16); word > 0 && cells > 0; --word) {
        if (cells >= 2 && chance(25)) {
          wide_char(out);
          cells -= 2;
        } else {
          out.push_back(static_cast<char>('A' + below(58)));
          --cells;
        }
      }
    }
  }

  // A program that takes the alternate screen, hides the cursor, redraws the
  // whole screen a few times, writes here and there by cursor address and in
  // a scroll region, and (mostly) leaves again.
  void full_screen(std::string& out) {
    out += "\x1b[?1049h\x1b[?25l";
    const std::uint64_t cells = std::uint64_t{cols()} * rows();
    const auto frames = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, kMaxRedrawCells / cells));
    for (std::uint32_t frame = 1 + below(std::min<std::uint32_t>(frames, 4)); frame > 0; --frame) {
      out += "\x1b[H";
      for (std::uint32_t row = 1; row <= rows(); ++row) {
        out += "\x1b[" + std::to_string(row) + ";1H";
        full_row(out);
      }
      for (std::uint32_t writes = below(40); writes > 0; --writes) {
        out += "\x1b[" + std::to_string(1 + below(rows())) + ";" + std::to_string(1 + below(cols())) + "H";
        out += sgr();
        ascii_word(out, 1 + below(20));
      }
    }
    if (rows() > 4 && chance(50)) {
      out += "\x1b[2;" + std::to_string(rows() - 1) + "r\x1b[" + std::to_string(rows() - 1) + ";1H";
      for (std::uint32_t line = below(2 * rows()); line > 0; --line) {
        out += "\r\n" + sgr();
        ascii_word(out, 1 + below(cols()));
      }
      out += "\x1b[r";
    }
    out += "\x1b[0m\x1b[?25h";
    if (chance(75)) out += "\x1b[?1049l";
  }

  void flood(std::string& out) {
    const std::uint32_t first = below(1000000);
    const bool wide = chance(30);
    // Rows nearly as wide as the window come fewer, so a piece stays a few megabytes.
    const std::uint32_t lines = 500 + below(wide ? kMaxFloodBytes / cols() : 20000);
    for (std::uint32_t line = 0; line < lines; ++line) {
      std::string text = std::to_string(first + line);
      if (wide && text.size() + 1 < cols()) text.insert(0, cols() - 1 - text.size(), '0');
      out += text + "\r\n";
    }
  }

  std::mt19937_64 random_;
  int cols_ = 80;
  int rows_ = 24;
};

}  // namespace quenlar::stress
