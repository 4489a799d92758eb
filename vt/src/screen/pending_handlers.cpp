// Handlers whose families are not written yet. Each consumes its sequence
// (the parser has already collected and will clear the buffers) and does
// nothing else. A family's block leaves this file when its own file lands.

#include "vt/src/screen/screen.hpp"

namespace quenlar {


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
