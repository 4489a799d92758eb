#pragma once
// The alternate screen and the parameter splitting the mode handlers share.

#include <cstdint>
#include <string_view>
#include <vector>

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// Shows the alternate screen (modes 47, 1047, 1049); nothing when it is shown.
void enter_alt_screen(Screen& screen);
// Returns to the main screen; nothing when the main screen is shown.
void leave_alt_screen(Screen& screen);

// The numbers of a control-sequence parameter string: split at ";", each
// saturating at 65535, every other byte passed over, an empty one 0.
void split_mode_params(std::string_view bytes, std::vector<std::uint32_t>& out);

}  // namespace quenlar
