#pragma once
// The screen part of an update between two Screens of the same size: a
// resume redraw when the alternate screen was entered or left or the main
// screen behind it changed, otherwise the incremental patch (changed modes,
// scrolls and rows, then the pen, the cursor and its visibility).

#include <string>

namespace quenlar {
class Screen;
class HistoryStore;
}  // namespace quenlar

namespace quenlar::diff {

// `store` is the locked history store, or null. The client is taken to show
// old, with old's pen and hyperlink.
std::string render_screen_part(const Screen& old, const Screen& new_screen, bool resume_from_store,
                               const HistoryStore* store);

// Whether a resume redraw is needed rather than a patch.
bool needs_resume_redraw(const Screen& old, const Screen& new_screen);

}  // namespace quenlar::diff
