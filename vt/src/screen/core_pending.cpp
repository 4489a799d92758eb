// Parser, printing, controls and editing: placeholders until their own files
// land. Each does nothing.

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// Input given to feed or advance is dropped: no screen state changes and no events are queued.
void Screen::feed(std::string_view) {}
void Screen::advance(std::span<const std::uint32_t>) {}

void Screen::execute_c0(std::uint32_t) {}
void Screen::index() {}
void Screen::reverse_index() {}
void Screen::save_cursor(std::size_t) {}
void Screen::restore_cursor(std::size_t) {}
void Screen::alignment_pattern() {}
void Screen::cursor_home() {}
// Returns the column it was given, whatever the step count, so a caller moving to a tab stop
// leaves the cursor where it is.
std::int32_t Screen::next_tab_stop(std::int32_t, std::int32_t column) const { return column; }

void Screen::csi_dispatch(std::uint8_t) {}

void Screen::print(std::uint32_t) {}
// Gives a value-initialized CombineResult.
CombineResult Screen::append_combining(std::uint32_t) { return {}; }
void Screen::combining_without_base(std::uint32_t) {}
void Screen::unwrap_last_history_row() {}
void Screen::compact_clusters() {}

// Scrolling, erasing, inserting and deleting leave the grid, cursor and history as they are.
void Screen::scroll_up_one() {}
void Screen::scroll_down_one() {}
void Screen::scroll_rect(std::int32_t, std::int32_t, bool) {}
void Screen::erase_in_display(std::uint32_t) {}
void Screen::erase_in_line(std::uint32_t) {}
void Screen::insert_lines(std::int32_t) {}
void Screen::delete_lines(std::int32_t) {}
void Screen::insert_blank_chars(std::int32_t) {}
void Screen::delete_chars(std::int32_t) {}
void Screen::erase_chars(std::int32_t) {}
void Screen::shift_chars_in_margins(std::int32_t, bool) {}

}  // namespace quenlar
