#pragma once
// Shell-integration marks (OSC 133 and OSC 633) and the shell state they keep.

#include <string_view>

namespace quenlar {

class Screen;

// Handles one mark; relay is set for OSC 133, whose marks reach the client.
void osc_shell_mark(Screen& screen, std::string_view payload, bool bel_terminated, bool relay);

// True for command lines that shell-integration scripts run themselves (and
// for any line with a control character other than TAB): they are not the
// user's commands.
bool is_shell_integration_noise(std::string_view text);

// True when the text contains "Reveal=1".
bool contains_reveal_flag(std::string_view text);

}  // namespace quenlar
