/*
 * Drives a Screen with fuzzer bytes: the setup bytes fix its size and starting modes, and the rest
 * is fed once whole and once cut into pseudo-random chunks. Invariants are checked after the whole
 * feed and after every chunk. The two screens must end in the same state unless either ran
 * passthrough content. Chunk sizes depend only on the setup bytes, so a failing input replays the
 * same cuts.
 */
#include "vt/src/screen/fuzz.hpp"

#include <cstdint>
#include <string>

#include "base/src/check.hpp"
#include "vt/src/screen/grid/row_ids.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::screen {

namespace {

// Screens stay small so that every edge is near.
constexpr std::int32_t kMaxCols = 40;
constexpr std::int32_t kMaxRows = 12;

// Both screens come from this function so they start identical; the alternate screen is entered by
// a feed after autowrap and origin mode are set and before insert mode, margin mode and the
// history limit.
Screen configured_screen(const FuzzSetup& setup) {
  Screen s(setup.cols, setup.rows);
  s.features.background_erase = setup.background_erase;
  s.features.orphan_mark_base = setup.orphan_mark_base;
  s.modes.autowrap = setup.autowrap;
  s.modes.origin_mode = setup.origin_mode;
  if (setup.alternate_screen) s.feed("\x1b[?1049h");  // the alternate screen, entered the way a program does
  s.modes.insert_mode = setup.insert_mode;
  s.modes.lr_margin_mode = setup.lr_margin_mode;
  s.content.history_limit = setup.history_limit;
  return s;
}

void check_invariants(const Screen& s) {
  const std::string broken = s.verify_invariants();
  // An empty report passes; any other text fails the check with that text.
  check(broken.empty(), broken);
}

// Rows by what their cells show: each Screen has a style table of its own.
bool same_rows(const std::vector<Row>& a, const Screen& sa, const std::vector<Row>& b, const Screen& sb) {
  if (a.size() != b.size()) return false;
  for (std::size_t r = 0; r < a.size(); ++r) {
    if (!same_row_styles(a[r], sa.styles(), b[r], sb.styles())) return false;
  }
  return true;
}

bool same_state(const Screen& a, const Screen& b) {
  // Rows compare through each screen's style table; every other part compares with its own ==.
  return same_rows(a.grid(), a, b.grid(), b) && a.cursor == b.cursor && a.margins == b.margins &&
         a.modes == b.modes && a.content.history == b.content.history &&
         a.content.history_limit == b.content.history_limit &&
         a.content.history_lines == b.content.history_lines &&
         same_rows(a.content.saved_grid, a, b.content.saved_grid, b) && a.tables == b.tables && a.queues == b.queues &&
         a.integration == b.integration && a.images.placements == b.images.placements &&
         a.parser.parser_state == b.parser.parser_state && a.parser.utf8_tail == b.parser.utf8_tail &&
         a.parser.tmux_passthrough == b.parser.tmux_passthrough;
}

std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
  // Reads past the end as 0, so even an empty input gives a setup.
  return static_cast<std::uint8_t>(i < bytes.size() ? bytes[i] : 0);
}

}  // namespace

FuzzSetup read_fuzz_setup(std::string_view bytes) {
  const std::uint8_t size = byte_at(bytes, 0);
  const std::uint8_t modes = byte_at(bytes, 1);
  FuzzSetup setup;
  // Example size 0xA5: cols 1 + 5 = 6, rows 1 + 5 + 4 = 10. As size & 0x1F is at most 31 and size
  // >> 5 at most 7, cols range 1-32, and rows 1-4, or 9-12 when bit 0x80 is set.
  setup.cols = 1 + (size & 0x1F) % kMaxCols;
  setup.rows = 1 + (size >> 5) % kMaxRows + (size & 0x80 ? 4 : 0);
  setup.background_erase = (modes & 0x01) != 0;
  setup.orphan_mark_base = (modes & 0x02) != 0;
  // The bit is inverted, so a zero modes byte leaves autowrap on.
  setup.autowrap = (modes & 0x04) == 0;
  setup.origin_mode = (modes & 0x08) != 0;
  setup.alternate_screen = (modes & 0x10) != 0;
  setup.insert_mode = (modes & 0x20) != 0;
  setup.lr_margin_mode = (modes & 0x40) != 0;
  setup.history_limit = (modes & 0x80) != 0 ? 3 : 5000;
  return setup;
}

std::string_view fuzz_output(std::string_view bytes) {
  // Input no longer than the setup bytes leaves nothing to feed.
  return bytes.size() > kFuzzSetupBytes ? bytes.substr(kFuzzSetupBytes) : std::string_view{};
}

void fuzz_one(std::string_view bytes) {
  const std::uint8_t size = byte_at(bytes, 0);
  const std::uint8_t modes = byte_at(bytes, 1);
  const std::string_view input = fuzz_output(bytes);
  const FuzzSetup setup = read_fuzz_setup(bytes);

  Screen whole = configured_screen(setup);
  whole.feed(input);
  check_invariants(whole);

  Screen cut = configured_screen(setup);
  std::uint32_t state = 0x9E3779B9u ^ size ^ (static_cast<std::uint32_t>(modes) << 8);
  std::size_t at = 0;
  while (at < input.size()) {
    state = state * 1664525u + 1013904223u;
    // Each chunk is 1-17 bytes; substr shortens the last one at the end of input, and at moves by
    // what was really fed.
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
