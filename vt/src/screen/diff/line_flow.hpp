#pragma once
// Rows written as one flow of lines from the top of the client's screen, with
// CR LF between lines and soft-wrapped rows carried into the next line by the
// client's own autowrap. Used where history rows must pass through the
// client's screen into its scrollback: the repaint form of the diff and the
// scrollback replay. The tracked row is the line index; no cursor position
// sequence is written between lines.

#include <cstdint>
#include <span>

#include "vt/src/screen/grid/row.hpp"

namespace quenlar::diff {

struct Renderer;

class LineFlow {
 public:
  LineFlow(Renderer& r, std::int32_t cols) : r_(r), cols_(cols) {}
  // Writes the next line; a soft wrap continues it only when wrap_allowed.
  void write(RowView row, bool wrap_allowed);

 private:
  Renderer& r_;
  std::int32_t cols_;
  std::int32_t index_ = 0;
  bool prev_continued_ = false;
};

}  // namespace quenlar::diff
