#pragma once
// The rows part of an incremental patch: output that scrolled off the top of
// the shell's screen reaches the client as real scrolling, so its own
// scrollback receives it. Either line feeds at the bottom row, after which the
// rows are compared shifted by the lines scrolled, or, when the client cannot
// be brought there by scrolling, a repaint from the top through which the
// stored history rows flow into the client's scrollback.

#include "vt/src/screen/diff/row_diff.hpp"

namespace quenlar {
class Screen;
class HistoryStore;
}  // namespace quenlar

namespace quenlar::diff {

struct Renderer;

struct ScrollOutcome {
  bool wrote = false;      // row bytes were written
  bool scrolled = false;   // line feeds were written
  bool repainted = false;  // the repaint form ran; it restored pen and cursor itself
};

// Writes the scroll (when one applies) and the row difference from old to
// new. `store` is the locked history store, or null.
ScrollOutcome diff_with_scrolls(Renderer& r, const Screen& old, const Screen& new_screen, bool resume_from_store,
                                const HistoryStore* store);

// Clears the client's screen and writes the history rows, then new's grid, as
// one flow of lines; ends with the pen and cursor of new.
void repaint_with_history(const Screen& new_screen, Renderer& r, const Screen& tables, RowsView history, bool gap);

}  // namespace quenlar::diff
