#pragma once
// Switching between the main and the alternate screen.

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// Shows the alternate screen (modes 47, 1047, 1049); nothing when it is shown.
void enter_alt_screen(Screen& screen);
// Returns to the main screen; nothing when the main screen is shown.
void leave_alt_screen(Screen& screen);

}  // namespace quenlar
