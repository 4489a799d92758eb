#pragma once
// The independent emulator read in plain lines: the byte streams of many
// cases replayed in one Node run of replay_lines.js on the pinned npm
// package, and our own Screen written in the same form so the two compare
// cell by cell (underline style and colour, links, wraps, modes and
// scrollback included).

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quenlar {
class Screen;
}

namespace quenlar::xtermtest {

struct OracleCase {
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  std::vector<std::string> chunks;  // written one after another
  std::int32_t scrollback = 0;      // newest scrollback lines to read back
};

struct OracleGrid {
  std::string name;                             // "normal" or "alternate"
  std::vector<int> joined;                      // 1: the row continues the one above; -1: not compared
  // text;width;fg;bg;attrs;ul style;ul colour;link; a row of ours left
  // empty is not compared.
  std::vector<std::vector<std::string>> cells;
};

struct OracleScreen {
  std::string cursor;  // col row hidden buffer top bottom
  std::string modes;   // autowrap app-cursor paste focus mouse sgr style blink
  // The active buffer, the normal one behind the alternate, then the
  // scrollback lines asked for.
  std::vector<OracleGrid> grids;
};

// Installs the package when it is missing (npm ci from the lock file), then
// replays every case in one Node process. The error names what is missing.
std::expected<std::vector<OracleScreen>, std::string> replay_on_oracle(const std::vector<OracleCase>& cases);

// Which soft wraps the client can be expected to show (see the tests).
struct WrapRules {
  bool active = true;    // the active grid's wraps are compared
  bool main = true;      // the main screen's wraps behind the alternate one are compared
};

// Our Screen in the oracle's form; `scrollback` rows of its history (the
// newest) are added as the scrollback the client should hold.
OracleScreen view_of(const Screen& s, WrapRules rules, std::size_t scrollback = 0);

// The first difference between the oracle's screen and ours, or empty.
std::string first_difference(const OracleScreen& theirs, const OracleScreen& ours);

}  // namespace quenlar::xtermtest
