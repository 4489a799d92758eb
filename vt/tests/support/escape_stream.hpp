#pragma once
// Seeded random shell output that is heavy in escape sequences, wide and
// joining characters, text in other scripts, margins, and broken UTF-8. Passthrough strings are
// parsed when a feed ends, so where input is cut changes their effect: they
// come only when asked for.

#include <cstdint>
#include <random>
#include <string>

#include "vt/src/screen/parser/utf8_stream.hpp"

namespace quenlar::testing {

inline std::string random_escape_stream(std::mt19937& rng, int tokens, bool with_passthrough = false) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto number = [&]() -> std::string {
    switch (pick(6)) {
      case 0: return "";
      case 1: return "0";
      case 2: return std::to_string(pick(4));
      case 3: return std::to_string(pick(30));
      case 4: return std::to_string(pick(70000));
      default: return std::to_string(1 + pick(12));
    }
  };
  static const char* const kText[] = {
      "a", "hello world", "xyzzy ", "\u4e00\u4e8c", "\uac00", "\U0001F468\u200D\U0001F469", "\U0001F44D\U0001F3FD",
      "\U0001F1E9\U0001F1EA\U0001F1EB", "e\u0301", "\u0301", "\u200D", "\uFE0F", "\u17D8", "\U0001F600", "\u00a0",
      "\xe2\x82", "\xc3", "\x80", "\xf0\x9f", "\xff", "\xed\xa0\x80", "\x7f", "\xc2\x85", "q", "~~~~",
  };
  static const char* const kControls[] = {"\r", "\n", "\r\n", "\t", "\b", "\x0b", "\x0c", "\x0e", "\x0f", "\x07",
                                          "\x18", "\x1a", "\x00"};
  static const char* const kEscapes[] = {"\x1b" "7", "\x1b" "8", "\x1b" "D", "\x1b" "E", "\x1b" "H", "\x1b" "M",
                                         "\x1b#8",   "\x1b(0",   "\x1b(B",   "\x1b)0",   "\x1b" "c", "\x1b\\",
                                         "\x1b",     "\x1b ",    "\x1b(",    "\x1b#"};
  static const char* const kModes[] = {"\x1b[?1049h", "\x1b[?1049l", "\x1b[?47h", "\x1b[?47l", "\x1b[?6h",
                                       "\x1b[?6l",    "\x1b[?69h",   "\x1b[?69l", "\x1b[?7l",  "\x1b[?7h",
                                       "\x1b[4h",     "\x1b[4l",     "\x1b[!p",   "\x1b[2;5s", "\x1b[3;9s"};
  static const char kFinals[] = "@ABCDEFGHIJKLMPSTXZ`abcdefghlmnpqrstu";
  static const char* const kPrefixes[] = {"", "", "", "", "?", ">", "<", "="};
  static const char* const kIntermediates[] = {"", "", "", "", " ", "$", "!", "*"};
  // Text in other scripts, the printer's UTF-8 run: mostly characters that
  // only take cells, mixed with ones that join, map or break the run.
  struct Script {
    std::uint32_t first;
    std::uint32_t last;
  };
  static const Script kScripts[] = {
      {0x4E00, 0x9FFF},    // CJK ideographs
      {0x3040, 0x30FF},    // kana
      {0xC0, 0x17F},       // accented Latin
      {0x410, 0x44F},      // Cyrillic
      {0xAC00, 0xD7A3},    // Hangul syllables
      {0x1F300, 0x1F64F},  // emoji, mostly wide
      {0x2500, 0x257F},    // box drawing
      {0x300, 0x36F},      // combining marks
      {0x1F1E6, 0x1F1FF},  // regional indicators
      {0x1F3FB, 0x1F3FF},  // skin tones
      {0x200D, 0x200D},    // ZWJ
      {0xFE0F, 0xFE0F},    // variation selector
      {0x17D8, 0x17D8},    // three cells
      {0x80, 0x9F},        // C1 controls
      {0x20, 0x7E},        // ASCII
      {0x20000, 0x2A6DF},  // CJK beyond plane 1
  };
  static const int kScriptWeights[] = {6, 2, 5, 4, 3, 3, 2, 2, 1, 1, 1, 1, 1, 1, 4, 1};
  static_assert(std::size(kScripts) == std::size(kScriptWeights));
  auto script_text = [&]() {
    std::string text;
    const int n = 1 + pick(40);
    int weight_total = 0;
    for (const int w : kScriptWeights) weight_total += w;
    for (int i = 0; i < n; ++i) {
      if (pick(25) == 0) {
        // A control, or a sequence broken off in the middle.
        static const char* const kBreaks[] = {"\r", "\n", "\t", "\b", "\xe4\xb8", "\xf0\x9f", "\xc3", "\xbf"};
        text += kBreaks[pick(static_cast<int>(std::size(kBreaks)))];
        continue;
      }
      int roll = pick(weight_total);
      std::size_t k = 0;
      while (roll >= kScriptWeights[k]) roll -= kScriptWeights[k++];
      const Script& script = kScripts[k];
      push_utf8(text, script.first + static_cast<std::uint32_t>(rng() % (script.last - script.first + 1)));
    }
    return text;
  };
  std::string out;
  for (int t = 0; t < tokens; ++t) {
    switch (pick(11)) {
      case 0:
      case 1:
      case 2:
        out += kText[pick(static_cast<int>(std::size(kText)))];
        break;
      case 3:
        out += kControls[pick(static_cast<int>(std::size(kControls)))];
        break;
      case 4:
        if (pick(2) == 0) {
          out += kEscapes[pick(static_cast<int>(std::size(kEscapes)))];
        } else {
          out += kModes[pick(static_cast<int>(std::size(kModes)))];
        }
        break;
      case 5:
      case 6:
      case 7: {
        out += "\x1b[";
        out += kPrefixes[pick(8)];
        const int params = pick(4);
        for (int i = 0; i < params; ++i) {
          if (i > 0) out += pick(5) == 0 ? ":" : ";";
          out += number();
        }
        out += kIntermediates[pick(8)];
        if (pick(20) == 0) out += kControls[pick(static_cast<int>(std::size(kControls)))];
        out += kFinals[pick(static_cast<int>(sizeof kFinals - 1))];
        break;
      }
      case 8:
        switch (pick(6)) {
          case 0: out += "\x1b]0;title\x07"; break;
          case 1: out += "\x1b]8;;http://x\x1b\\"; break;
          case 2: out += "\x1bPq#0;2;0;0;0~~\x1b\\"; break;
          case 3: out += "\x1b_Ga=T,f=24,s=1,v=1;AAAA\x1b\\"; break;
          case 4: out += "\x1bP$qm\x1b\\"; break;
          default:
            out += with_passthrough ? "\x1bPtmux;\x1b\x1b[1;2H\x1b\x1b[K\x1b\\" : "\x1b^pm\x1b\\";
            break;
        }
        break;
      case 9:
        out += script_text();
        break;
      default: {
        // A long printable run, the parser's bulk path.
        const int n = 1 + pick(100);
        for (int i = 0; i < n; ++i) out += static_cast<char>(0x20 + pick(95));
        break;
      }
    }
  }
  return out;
}

}  // namespace quenlar::testing
