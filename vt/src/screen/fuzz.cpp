#include "vt/src/screen/fuzz.hpp"

#include <cstdint>
#include <string>

#include "base/src/check.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::screen {

namespace {

// Screens stay small so that every edge is near.
constexpr std::int32_t kMaxCols = 40;
constexpr std::int32_t kMaxRows = 12;

Screen configured_screen(std::uint8_t size, std::uint8_t modes) {
  Screen s(1 + (size & 0x1F) % kMaxCols, 1 + (size >> 5) % kMaxRows + (size & 0x80 ? 4 : 0));
  s.features.background_erase = (modes & 0x01) != 0;
  s.features.orphan_mark_base = (modes & 0x02) != 0;
  s.modes.autowrap = (modes & 0x04) == 0;
  s.modes.origin_mode = (modes & 0x08) != 0;
  if ((modes & 0x10) != 0) s.feed("\x1b[?1049h");  // the alternate screen, entered the way a program does
  s.modes.insert_mode = (modes & 0x20) != 0;
  s.modes.lr_margin_mode = (modes & 0x40) != 0;
  s.content.history_limit = (modes & 0x80) != 0 ? 3 : 5000;
  return s;
}

void check_invariants(const Screen& s) {
  const std::string broken = s.verify_invariants();
  check(broken.empty(), broken);
}

bool same_state(const Screen& a, const Screen& b) {
  return a.grid() == b.grid() && a.cursor == b.cursor && a.margins == b.margins && a.modes == b.modes &&
         a.content == b.content && a.tables == b.tables && a.queues == b.queues && a.integration == b.integration &&
         a.images.placements == b.images.placements && a.parser.parser_state == b.parser.parser_state &&
         a.parser.utf8_tail == b.parser.utf8_tail && a.parser.tmux_passthrough == b.parser.tmux_passthrough;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const auto size = static_cast<std::uint8_t>(bytes.size() > 0 ? bytes[0] : 0);
  const auto modes = static_cast<std::uint8_t>(bytes.size() > 1 ? bytes[1] : 0);
  const std::string_view input = bytes.size() > 2 ? bytes.substr(2) : std::string_view{};

  Screen whole = configured_screen(size, modes);
  whole.feed(input);
  check_invariants(whole);

  Screen cut = configured_screen(size, modes);
  std::uint32_t state = 0x9E3779B9u ^ size ^ (static_cast<std::uint32_t>(modes) << 8);
  std::size_t at = 0;
  while (at < input.size()) {
    state = state * 1664525u + 1013904223u;
    const std::size_t len = 1 + (state >> 24) % 17;
    const std::string_view chunk = input.substr(at, len);
    cut.feed(chunk);
    check_invariants(cut);
    at += chunk.size();
  }
  // Passthrough content is parsed when a feed ends, so only input for which
  // neither screen ran any must give the same screen however it is cut.
  if (whole.parser.passthrough_passes == 0 && cut.parser.passthrough_passes == 0)
    check(same_state(whole, cut), "the same input cut into chunks gives a different screen");
}

}  // namespace quenlar::screen
