#pragma once
// Test support for images on the grid: a screen whose rows can be told
// apart, a dump that shows blanked cells, and the handlers run the way the
// parser runs them.

#include <string>
#include <string_view>
#include <vector>

#include "vt/src/screen/screen.hpp"

namespace quenlar::testing {

// Row r of the grid is filled with the letter 'a' + r % 26.
Screen lettered_screen(std::int32_t cols, std::int32_t rows);

// One string per grid row: blank cells as '.', other cells as their character.
std::vector<std::string> grid_dump(const Screen& screen);

// The collected string in the parser's buffer during the call, emptied after.
void run_sixel(Screen& screen, std::string_view data);
void run_kitty(Screen& screen, std::string_view command);

// Standard base64 with padding.
std::string base64(std::string_view bytes);

// Whether the grid scrolls yet (Screen::scroll_up_one moves rows).
bool scrolling_available();

}  // namespace quenlar::testing
