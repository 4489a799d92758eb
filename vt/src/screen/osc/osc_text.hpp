#pragma once
// Text helpers shared by the operating system commands and the status list.

#include <string>
#include <string_view>

namespace quenlar {

// The leading run of ASCII digits "0" to "9" (empty when there is none).
std::string_view take_ascii_digits(std::string_view text);

// True when the text holds a control character that a client's terminal would
// act on if the text reached it inside a relayed sequence: a C0 control, DEL,
// or a C1 control in its UTF-8 form (U+0080 to U+009F). TAB is passed when
// allow_tab is set.
bool holds_control_characters(std::string_view text, bool allow_tab = false);

// The bytes as UTF-8 text: every byte that does not start a well-formed
// sequence becomes U+FFFD.
std::string to_text_lossy(std::string_view bytes);

}  // namespace quenlar
