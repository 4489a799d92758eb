// Handlers whose families are not written yet. Each consumes its sequence
// (the parser has already collected and will clear the buffers) and does
// nothing else. A family's block leaves this file when its own file lands.

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// --- graphic rendition -------------------------------------------------------
void Screen::select_graphic_rendition() {}

// --- hyperlinks --------------------------------------------------------------
std::uint32_t Screen::intern_hyperlink(std::string_view, std::string_view) { return 0; }
void Screen::compact_hyperlinks() {}

// --- modes -------------------------------------------------------------------
void Screen::set_private_modes(bool) {}
void Screen::soft_reset() {}
void Screen::push_kitty_keyboard_flags(std::uint32_t) {}
void Screen::set_modify_other_keys() {}
void Screen::report_modify_other_keys() {}

// --- replies to the shell ----------------------------------------------------
void Screen::answer_dcs_request() {}
void Screen::report_ansi_mode(std::uint32_t) {}
void Screen::report_private_mode(std::uint32_t) {}
void Screen::report_primary_device_attributes() {}
void Screen::report_secondary_device_attributes() {}
void Screen::report_tertiary_device_attributes() {}
void Screen::report_status() {}
void Screen::report_cursor_position(bool) {}
void Screen::report_color_scheme() {}
void Screen::report_kitty_keyboard_flags() {}
void Screen::report_window(std::uint32_t) {}
void Screen::report_version() {}

// --- operating system commands and status ------------------------------------
void Screen::osc_dispatch(bool) { parser.osc_buffer.clear(); }
bool Screen::set_cwd(std::string_view) { return false; }
void Screen::set_progress(ProgressUpdate) {}
void Screen::queue_osc_relay(std::uint16_t, std::string_view, bool) {}
void Screen::emit_shell_state() {}
void Screen::publish_status() {}

// --- images ------------------------------------------------------------------
void Screen::finish_sixel() {}
void Screen::handle_kitty_graphics() {}
void Screen::kitty_graphics_reply(const KittyCommand&, bool, std::string_view) {}
std::uint32_t Screen::place_image(std::string_view, std::int32_t, std::int32_t, std::uint32_t, std::int32_t,
                                  std::int32_t, bool) {
  return 0;
}
void Screen::place_inline_file_image(std::string_view, const FileArgs&) {}

// --- resize and reflow -------------------------------------------------------
void Screen::reflow_history(std::deque<Row>&, std::int32_t) {}
void Screen::apply_size(std::int32_t, std::int32_t) {}

}  // namespace quenlar

// --- inline files (OSC 1337) -------------------------------------------------
#include "vt/src/screen/inline_files.hpp"

namespace quenlar {
void osc_inline_file(Screen&, std::string_view) {}
}  // namespace quenlar
