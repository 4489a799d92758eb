#pragma once
// The streams that do not start from what the client shows: a full redraw of
// a Screen on a cleared client screen with every mode set, the replay of
// history rows through the client's screen into its scrollback, and the
// resume redraw (the history rows the client misses, then a full redraw).

#include <span>
#include <string>
#include <string_view>

#include "vt/src/screen/diff/row_diff.hpp"

namespace quenlar {
class Screen;
class HistoryStore;
}  // namespace quenlar

namespace quenlar::diff {

// Start capacity of a full redraw: an ordinary screen needs no reallocation.
inline constexpr std::size_t kFullRedrawCapacity = 4096;

std::string render_full_state(const Screen& s);

// The history rows (oldest first, ids resolved by `tables`) written through a
// screen of `screen`'s size so that each ends in the client's scrollback.
// Empty for no rows or a screen without size.
std::string render_history_replay(const Screen& screen, const Screen& tables, RowsView history,
                                  std::string_view prefix);

// `store` is the locked history store, or null.
std::string render_resume(const Screen& new_screen, const Screen& old, bool resume, const HistoryStore* store);

}  // namespace quenlar::diff
