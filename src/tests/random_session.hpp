#pragma once
// Seeded random shell output for the screen-diff properties: text, CJK,
// combining marks, SGR in every colour form, OSC 8 links, cursor moves,
// erasing and editing, scroll regions with line feeds and reverse index, long
// wrapping lines, the alternate screen, modes, titles and bells. Only
// characters whose width every emulator agrees on are used.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quenlar::sessiontest {

class SessionGen {
 public:
  SessionGen(std::uint32_t seed, int cols, int rows) : rng_(seed), cols_(cols), rows_(rows) {}

  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(rng_() % n); }
  bool chance(std::uint32_t percent) { return below(100) < percent; }

  // A burst of output of about `items` pieces. Now and then a burst ends with
  // a soft wrap on the region's bottom row, and the next one begins by
  // changing the region and scrolling, so that one frame carries both.
  std::string burst(int items) {
    std::string out;
    if (wrap_on_region_bottom_) region_change_then_scroll(out);
    for (int i = 0; i < items; ++i) piece(out);
    wrap_on_region_bottom_ = chance(15);
    if (wrap_on_region_bottom_) wrap_then_region(out);
    return out;
  }

  // The bytes cut at random places.
  std::vector<std::string> chunks(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < bytes.size()) {
      const std::size_t n = chance(50) ? bytes.size() - i : 1 + below(static_cast<std::uint32_t>(bytes.size() - i));
      out.push_back(bytes.substr(i, n));
      i += n;
    }
    return out;
  }

 private:
  static void utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  std::string num(std::uint32_t n) { return std::to_string(below(n)); }
  std::string csi(const std::string& body) { return "\x1b[" + body; }

  void text(std::string& out) {
    const std::uint32_t n = 1 + (chance(15) ? below(static_cast<std::uint32_t>(cols_ * 3)) : below(20));
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t k = below(20);
      if (k == 0) {
        utf8(out, 0x4E00 + below(0x5000));
      } else if (k == 1) {
        out.push_back(static_cast<char>('a' + below(26)));
        utf8(out, 0x300 + below(0x70));
      } else {
        out.push_back(static_cast<char>(0x20 + below(0x5F)));
      }
    }
  }

  std::string color(int base) {
    switch (below(6)) {
      case 0: return std::to_string(base + static_cast<int>(below(8)));
      case 1: return std::to_string(base + 60 + static_cast<int>(below(8)));
      case 2: return std::to_string(base + 8) + ";5;" + num(256);
      case 3: return std::to_string(base + 8) + ";2;" + num(256) + ";" + num(256) + ";" + num(256);
      case 4: return std::to_string(base + 8) + ":2::" + num(256) + ":" + num(256) + ":" + num(256);
      default: return std::to_string(base + 9);
    }
  }

  void sgr(std::string& out) {
    static const char* kAttrs[] = {"0", "1", "2", "3", "4", "4:3", "4:2", "5", "7", "8", "9",
                                   "21", "22", "23", "24", "25", "27", "28", "29", ""};
    std::string body;
    const std::uint32_t n = 1 + below(3);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i > 0) body += ';';
      switch (below(5)) {
        case 0: body += color(30); break;
        case 1: body += color(40); break;
        case 2: body += chance(50) ? "58;5;" + num(256) : (chance(50) ? std::string("59") : "58:2::1:2:3"); break;
        default: body += kAttrs[below(sizeof kAttrs / sizeof *kAttrs)];
      }
    }
    out += csi(body + "m");
  }

  // Text that wraps from a row into the next, then a scroll region whose
  // bottom is that row: the client cannot be sent that wrap while the row is
  // the region's bottom.
  void wrap_then_region(std::string& out) {
    const std::uint32_t row = 1 + below(static_cast<std::uint32_t>(rows_));
    const std::uint32_t col = 1 + below(static_cast<std::uint32_t>(cols_));
    out += csi(std::to_string(row) + ";" + std::to_string(col) + "H");
    const std::uint32_t n = static_cast<std::uint32_t>(cols_) - col + 2 + below(4);
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(static_cast<char>('a' + below(26)));
    out += csi(std::to_string(1 + below(row)) + ";" + std::to_string(row) + "r");
  }

  // The region reset or changed, then scrolling in the same burst: line feeds
  // at the bottom or SU.
  void region_change_then_scroll(std::string& out) {
    if (chance(60)) {
      out += csi("r");
    } else {
      const std::uint32_t top = 1 + below(static_cast<std::uint32_t>(rows_));
      out += csi(std::to_string(top) + ";" + std::to_string(top + below(static_cast<std::uint32_t>(rows_))) + "r");
    }
    out += csi(std::to_string(rows_) + "H");
    if (chance(25)) {
      out += csi(std::to_string(1 + below(3)) + "S");
    } else {
      for (std::uint32_t i = 1 + below(4); i > 0; --i) out += "\n";
    }
    if (chance(50)) out += "t" + num(100);
  }

  void piece(std::string& out) {
    const std::uint32_t k = below(100);
    if (k < 35) return text(out);
    if (k < 45) return sgr(out);
    if (k < 52) {
      out += chance(50) ? "\r\n" : "\n";
      return;
    }
    if (k < 55) {  // hyperlinks
      if (chance(40)) {
        out += "\x1b]8;;\x1b\\";
      } else {
        out += "\x1b]8;" + (chance(50) ? std::string() : "id=" + num(3)) + ";https://h/" + num(4) +
               (chance(50) ? "\x1b\\" : "\a");
      }
      return;
    }
    if (k < 62) {  // cursor moves
      switch (below(7)) {
        case 0: out += csi(std::to_string(1 + below(static_cast<std::uint32_t>(rows_))) + ";" +
                           std::to_string(1 + below(static_cast<std::uint32_t>(cols_))) + "H"); break;
        case 1: out += csi(num(5) + "A"); break;
        case 2: out += csi(num(5) + "B"); break;
        case 3: out += csi(num(9) + "C"); break;
        case 4: out += csi(num(9) + "D"); break;
        case 5: out += "\r"; break;
        default: out += chance(50) ? "\t" : "\b"; break;
      }
      return;
    }
    if (k < 72) {  // erasing and editing
      static const char* kEdits[] = {"J", "1J", "2J", "K", "1K", "2K", "@", "P", "L", "M", "X", "3J"};
      const char* e = kEdits[below(sizeof kEdits / sizeof *kEdits)];
      const bool counted = e[0] == '@' || e[0] == 'P' || e[0] == 'L' || e[0] == 'M' || e[0] == 'X';
      out += csi((counted ? std::to_string(1 + below(4)) : std::string()) + e);
      return;
    }
    if (k < 78) {  // scroll regions, line feeds and reverse index
      if (chance(20)) return wrap_then_region(out);
      if (chance(20)) return region_change_then_scroll(out);
      if (chance(30)) {
        out += csi("r");
      } else if (chance(50)) {
        const std::uint32_t top = 1 + below(static_cast<std::uint32_t>(rows_));
        out += csi(std::to_string(top) + ";" + std::to_string(top + below(static_cast<std::uint32_t>(rows_))) + "r");
      } else {
        for (std::uint32_t i = below(4); i > 0; --i) out += chance(50) ? "\x1bM" : "\x1b" "D";
      }
      return;
    }
    if (k < 83) {  // many lines scroll off
      for (std::uint32_t i = 1 + below(static_cast<std::uint32_t>(rows_ * 2)); i > 0; --i) {
        out += "l" + num(1000) + "\r\n";
      }
      return;
    }
    if (k < 90) {  // modes
      static const char* kModes[] = {"?1049h", "?1049l", "?7l", "?7h", "?25l", "?25h", "?2004h", "?2004l",
                                     "?1000h", "?1002h", "?1003h", "?1000l", "?1006h", "?1006l", "?1h",
                                     "?1l", "?1004h", "?1004l", ">4;2m", ">4m", "=5;1u", ">1u", "<u",
                                     "3 q", "0 q", "?1049h"};
      out += csi(kModes[below(sizeof kModes / sizeof *kModes)]);
      return;
    }
    if (k < 94) {
      out += "\x1b]2;title " + num(5) + (chance(50) ? "\a" : "\x1b\\");
      return;
    }
    if (k < 96) {
      out += "\a";
      return;
    }
    if (k < 98) {  // save and restore the cursor
      out += chance(50) ? "\x1b" "7" : "\x1b" "8";
      return;
    }
    out += "\x1b[" + num(3) + "S";
  }

  std::mt19937 rng_;
  int cols_;
  int rows_;
  bool wrap_on_region_bottom_ = false;  // the last burst ended with wrap_then_region
};

}  // namespace quenlar::sessiontest
