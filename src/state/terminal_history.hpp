#pragma once
// History upkeep shared by the terminal's settings and its resize.

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// Drops the oldest history rows beyond the Screen's history_limit.
void trim_history_to_limit(Screen& screen);

}  // namespace quenlar
