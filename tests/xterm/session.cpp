#include "tests/xterm/session.hpp"

#include <algorithm>
#include <iterator>

#include "vt/src/screen/diff/full_redraw.hpp"
#include "vt/src/screen/diff/patch.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"

namespace quenlar::xtermtest {

namespace {

// Most tokens in one step: enough to wrap, scroll and switch screens often.
constexpr std::int32_t kMaxStepTokens = 40;

void push_number(std::string& out, std::int32_t n) { out += std::to_string(n); }

void csi(std::string& out, std::int32_t n, char final_byte) {
  out += "\x1b[";
  push_number(out, n);
  out += final_byte;
}

template <std::size_t N>
std::uint32_t pick(Rng& rng, const std::uint32_t (&pool)[N]) {
  return pool[static_cast<std::size_t>(rng.between(0, static_cast<std::int32_t>(N) - 1))];
}

void text_run(std::string& out, Rng& rng, std::int32_t length) {
  bool after_base = false;
  for (std::int32_t i = 0; i < length; ++i) {
    const std::int32_t kind = rng.between(0, 99);
    if (kind < 70) {
      out += static_cast<char>(rng.between(0x21, 0x7E));
      after_base = true;
    } else if (kind < 78) {
      out += ' ';
      after_base = true;
    } else if (kind < 84) {
      push_utf8(out, pick(rng, TextPools::kNarrow));
      after_base = true;
    } else if (kind < 94) {
      push_utf8(out, pick(rng, TextPools::kWide));
      after_base = true;
    } else if (after_base) {
      push_utf8(out, pick(rng, TextPools::kMarks));
    }
  }
}

// One colour in one of the SGR forms: palette by the classic codes, by 5;n,
// direct by semicolons or by colons.
void colour(std::string& out, Rng& rng, int base) {
  const auto component = [&] { return rng.between(0, 255); };
  switch (rng.between(0, 4)) {
    case 0:
      if (base == 58) {  // no classic underline-colour code
        out += "59";
        return;
      }
      push_number(out, (base == 38 ? 30 : 40) + rng.between(0, 7) + (rng.chance(50) ? 60 : 0));
      return;
    case 1:
      push_number(out, base);
      out += ";5;";
      push_number(out, component());
      return;
    case 2:
      push_number(out, base);
      out += ";2;";
      push_number(out, component());
      out += ';';
      push_number(out, component());
      out += ';';
      push_number(out, component());
      return;
    case 3:
      push_number(out, base);
      out += ":2::";
      push_number(out, component());
      out += ':';
      push_number(out, component());
      out += ':';
      push_number(out, component());
      return;
    default:
      push_number(out, base);
      out += ":5:";
      push_number(out, component());
      return;
  }
}

void sgr(std::string& out, Rng& rng) {
  static constexpr std::int32_t kPlain[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 22, 23, 24, 25, 27, 28, 29, 39, 49};
  out += "\x1b[";
  const std::int32_t n = rng.between(1, 4);
  for (std::int32_t i = 0; i < n; ++i) {
    if (i > 0) out += ';';
    const std::int32_t kind = rng.between(0, 9);
    if (kind < 4) {
      push_number(out, kPlain[rng.between(0, static_cast<std::int32_t>(std::size(kPlain)) - 1)]);
    } else if (kind < 5) {
      out += "4:";
      push_number(out, rng.between(0, 5));
    } else if (kind < 7) {
      colour(out, rng, 38);
    } else if (kind < 9) {
      colour(out, rng, 48);
    } else {
      colour(out, rng, 58);
    }
  }
  out += 'm';
}

void hyperlink(std::string& out, Rng& rng) {
  const bool bel = rng.chance(30);
  out += "\x1b]8;";
  if (rng.chance(70)) {
    if (rng.chance(30)) {
      out += "id=k";
      push_number(out, rng.between(0, 3));
    }
    out += ";https://example.test/";
    push_number(out, rng.between(0, 5));
  } else {
    out += ';';
  }
  out += bel ? "\a" : "\x1b\\";
}

void cursor_move(std::string& out, Rng& rng, std::int32_t cols, std::int32_t rows) {
  switch (rng.between(0, 8)) {
    case 0:
      out += "\x1b[";
      push_number(out, rng.between(1, rows));
      out += ';';
      push_number(out, rng.between(1, cols));
      out += 'H';
      return;
    case 1:
      csi(out, rng.between(1, 4), 'A');
      return;
    case 2:
      csi(out, rng.between(1, 4), 'B');
      return;
    case 3:
      csi(out, rng.between(1, 8), 'C');
      return;
    case 4:
      csi(out, rng.between(1, 8), 'D');
      return;
    case 5:
      out += "\r\n";
      return;
    case 6:
      out += '\b';
      return;
    case 7:
      out += '\t';
      return;
    default:
      csi(out, rng.between(1, cols), 'G');
      return;
  }
}

// Text that wraps from a row into the next, then a scroll region whose
// bottom is that row: the client cannot be sent that wrap while the row is the
// region's bottom.
void wrap_then_region(std::string& out, Rng& rng, std::int32_t cols, std::int32_t rows) {
  const std::int32_t row = rng.between(1, rows);
  const std::int32_t col = rng.between(1, cols);
  out += "\x1b[";
  push_number(out, row);
  out += ';';
  push_number(out, col);
  out += 'H';
  text_run(out, rng, cols - col + rng.between(2, 5));
  out += "\x1b[";
  push_number(out, rng.between(1, row));
  out += ';';
  push_number(out, row);
  out += 'r';
}

// The region reset or changed, then scrolling in the same step: line feeds at
// the bottom or SU.
void region_change_then_scroll(std::string& out, Rng& rng, std::int32_t rows) {
  if (rng.chance(60)) {
    out += "\x1b[r";
  } else {
    const std::int32_t top = rng.between(1, rows);
    out += "\x1b[";
    push_number(out, top);
    out += ';';
    push_number(out, rng.between(top, rows));
    out += 'r';
  }
  csi(out, rows, 'H');
  if (rng.chance(25)) {
    csi(out, rng.between(1, 3), 'S');
  } else {
    out.append(static_cast<std::size_t>(rng.between(1, 4)), '\n');
  }
}

void scroll_region(std::string& out, Rng& rng, std::int32_t cols, std::int32_t rows) {
  if (rng.chance(20)) return wrap_then_region(out, rng, cols, rows);
  if (rng.chance(20)) return region_change_then_scroll(out, rng, rows);
  if (rng.chance(30)) {
    out += "\x1b[r";
    return;
  }
  const std::int32_t top = rng.between(1, rows - 1);
  const std::int32_t bottom = rng.between(top + 1, rows);
  out += "\x1b[";
  push_number(out, top);
  out += ';';
  push_number(out, bottom);
  out += 'r';
}

void line_moves(std::string& out, Rng& rng) {
  static constexpr const char* kMoves[] = {"\n", "\x1bM", "\x1b" "D", "\x1b" "E", "\r\n"};
  const std::int32_t n = rng.between(1, 6);
  for (std::int32_t i = 0; i < n; ++i) out += kMoves[rng.between(0, 4)];
}

void mode(std::string& out, Rng& rng) {
  static constexpr std::int32_t kModes[] = {7, 25, 1, 2004, 1004, 1000, 1002, 1003, 1006};
  if (rng.chance(15)) {
    csi(out, rng.between(0, 6), ' ');
    out += 'q';
    return;
  }
  out += "\x1b[?";
  push_number(out, kModes[rng.between(0, static_cast<std::int32_t>(std::size(kModes)) - 1)]);
  // Autowrap and the cursor stay on more often than not.
  out += rng.chance(60) ? 'h' : 'l';
}

void token(std::string& out, Rng& rng, std::int32_t cols, std::int32_t rows) {
  const std::int32_t kind = rng.between(0, 99);
  if (kind < 25) {
    text_run(out, rng, rng.between(1, 12));
  } else if (kind < 29) {
    text_run(out, rng, rng.between(cols, 3 * cols));
  } else if (kind < 39) {
    sgr(out, rng);
  } else if (kind < 43) {
    hyperlink(out, rng);
  } else if (kind < 53) {
    cursor_move(out, rng, cols, rows);
  } else if (kind < 59) {
    static constexpr char kErase[] = {'J', 'K', 'X'};
    const char f = kErase[rng.between(0, 2)];
    csi(out, f == 'X' ? rng.between(1, cols) : rng.between(0, 2), f);
  } else if (kind < 66) {
    static constexpr char kEdit[] = {'@', 'P', 'L', 'M'};
    csi(out, rng.between(1, 4), kEdit[rng.between(0, 3)]);
  } else if (kind < 70) {
    scroll_region(out, rng, cols, rows);
  } else if (kind < 78) {
    line_moves(out, rng);
  } else if (kind < 81) {
    out += rng.chance(50) ? "\x1b[?1049h" : "\x1b[?1049l";
  } else if (kind < 84) {
    out += rng.chance(50) ? "\x1b]0;title " : "\x1b]2;name ";
    push_number(out, rng.between(0, 99));
    out += '\a';
  } else if (kind < 86) {
    out += '\a';
  } else if (kind < 91) {
    mode(out, rng);
  } else if (kind < 94) {
    out += rng.chance(50) ? "\x1b" "7" : "\x1b" "8";
  } else if (kind < 96) {
    // Host-only states the client never gets as such: insert and origin
    // mode, the alignment pattern, keyboard modes, and now and then a full
    // reset; left and right margins, inside which editing shifts only part
    // of a row.
    static constexpr const char* kRare[] = {"\x1b[4h", "\x1b[4l", "\x1b[?6h", "\x1b[?6l", "\x1b#8",
                                            "\x1b[>1u", "\x1b[<u", "\x1b[>4;2m", "\x1b[>4m",
                                            "\x1b[?69h\x1b[2;9s", "\x1b[?69l", "\x1b" "c"};
    const std::int32_t pick_one = rng.between(0, static_cast<std::int32_t>(std::size(kRare)) - 1);
    // A full reset is rarer than the rest.
    if (pick_one + 1 < static_cast<std::int32_t>(std::size(kRare)) || rng.chance(25)) out += kRare[pick_one];
  } else {
    const std::int32_t n = rng.between(1, 2 * rows);
    for (std::int32_t i = 0; i < n; ++i) {
      text_run(out, rng, rng.between(0, cols));
      out += "\r\n";
    }
  }
}

}  // namespace

std::uint64_t Rng::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::int32_t Rng::between(std::int32_t lo, std::int32_t hi) {
  if (hi <= lo) return lo;
  const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
  return lo + static_cast<std::int32_t>(next() % span);
}

std::string random_step(Rng& rng, std::int32_t cols, std::int32_t rows, std::int32_t tokens) {
  std::string out;
  for (std::int32_t i = 0; i < tokens; ++i) token(out, rng, cols, rows);
  return out;
}

std::vector<std::string> split_randomly(std::string_view bytes, Rng& rng) {
  std::vector<std::string> chunks;
  while (!bytes.empty()) {
    const auto n = static_cast<std::size_t>(rng.between(1, static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), 64))));
    chunks.emplace_back(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return chunks;
}

Session make_session(std::uint64_t seed) {
  Rng rng(seed);
  Session s;
  s.seed = seed;
  s.cols = rng.between(6, 40);
  s.rows = rng.between(3, 12);
  s.form = static_cast<ScrollForm>(rng.between(0, 2));
  Screen host(s.cols, s.rows);
  // Half the hosts run with the switches a server turns on: erasing with the
  // pen's background, a base for marks with nothing before them, link ids.
  if (rng.chance(50)) {
    host.features.background_erase = true;
    host.features.orphan_mark_base = true;
    host.features.link_ids = true;
  }
  // A short history now and then, so the store misses lines a patch needs
  // and the diff repaints across the gap.
  if (rng.chance(25)) host.content.history_limit = static_cast<std::uint64_t>(rng.between(1, s.rows));
  // Now and then a step ends with a soft wrap on the region's bottom row, and
  // the next one begins by changing the region and scrolling, with only a
  // few tokens after it, so that the newest state still shows what it did.
  bool wrap_on_region_bottom = false;
  for (std::size_t i = 0; i < kStateCount; ++i) {
    std::string step;
    if (wrap_on_region_bottom) region_change_then_scroll(step, rng, s.rows);
    step += random_step(rng, s.cols, s.rows, rng.between(0, wrap_on_region_bottom ? 3 : kMaxStepTokens));
    wrap_on_region_bottom = rng.chance(30);
    if (wrap_on_region_bottom) wrap_then_region(step, rng, s.cols, s.rows);
    for (const std::string& chunk : split_randomly(step, rng)) host.feed(chunk);
    host.queues = Queues{};
    s.steps.push_back(std::move(step));
    s.states.push_back(host);
  }
  return s;
}

const std::vector<FixedCase>& fixed_cases() {
  // U+17D8 takes three columns; U+1F3FD is a skin-tone modifier, U+1F1E9 and
  // U+1F1EA regional indicators, U+1F468 and U+1F469 pictographs, U+8AD0
  // double width. Only the last and ASCII have the same widths in the
  // independent emulator's table.
  static const std::vector<FixedCase> cases = {
      {"three columns, then a cell after it", 10, 2, {"\xE1\x9F\x98", "\x1b[1;2HF"}, false},
      {"skin tone after a move", 10, 2, {"a\x1b[2;1Hb\x1b[1;2H\xF0\x9F\x8F\xBD"}, false},
      {"two regional indicators", 10, 2, {"\xF0\x9F\x87\xA9\x1b[2;1Hb\x1b[1;3H\xF0\x9F\x87\xAA"}, false},
      {"pictograph after a cluster ending in ZWJ",
       10,
       2,
       {"\xF0\x9F\x91\xA8\xE2\x80\x8D", "\x1b[2;1Hb", "\x1b[1;3H", "\xF0\x9F\x91\xA9"},
       false},
      {"mark after deleting the line it was printed on",
       44,
       23,
       {"\no(m\xE8\xAB\x90\n\x1b[rJp://\x1b[M", "\xE2\x80\x8D"},
       true},
      {"mark after inserting a line", 10, 3, {"\xE8\xAB\x90\x1b[2;3H\x1b[3;2Hx\x1b[L\xE2\x80\x8D\x1b[L\xCC\x81"}, true},
      {"passthrough prefix broken by a non-ASCII character", 10, 2, {"\x1bPtm\xDFux;\x1b\x1b\x1b\\", "#"}, true},
      {"passthrough with non-ASCII text", 10, 2, {"\x1bPtmux;\xE8\xAB\x90\x1b\\x"}, true},
      {"soft wrap on the region's bottom row, then the region reset and a scroll",
       30,
       10,
       {"\x1b[9;11Hxxxxxxxxxxxxxxxxxxxxyy\x1b[1;9r", "\x1b[r\x1b[10H\n"},
       true},
  };
  return cases;
}

Session fixed_session(const FixedCase& c, ScrollForm form) {
  Session s;
  s.cols = c.cols;
  s.rows = c.rows;
  s.form = form;
  Screen host(s.cols, s.rows);
  host.features.background_erase = true;
  host.features.orphan_mark_base = true;
  host.features.link_ids = true;
  for (std::size_t i = 0; i < kStateCount; ++i) {
    const std::string step = i < c.steps.size() ? c.steps[i] : std::string();
    host.feed(step);
    host.queues = Queues{};
    s.steps.push_back(step);
    s.states.push_back(host);
  }
  return s;
}

HistoryWindow ScreenHistory::window(std::uint64_t from, std::uint64_t to) const {
  HistoryWindow w;
  const auto& history = screen_.content.history;
  const std::uint64_t count = screen_.content.history_lines;
  const std::uint64_t base = count - history.size();
  to = std::min(to, count);
  w.first = std::min(std::max(from, base), to);
  w.rows = history.read(static_cast<std::size_t>(w.first - base), static_cast<std::size_t>(to - w.first));
  return w;
}

std::string patch(const Session& s, const Screen& old, const Screen& now) {
  switch (s.form) {
    case ScrollForm::NoScroll:
      return diff::render_screen_part(old, now, false, nullptr);
    case ScrollForm::LineFeeds:
      return diff::render_screen_part(old, now, true, nullptr);
    case ScrollForm::Store: {
      const ScreenHistory store(now);
      return diff::render_screen_part(old, now, true, &store);
    }
  }
  return {};
}

std::string chain_stream(const Session& s, std::initializer_list<std::size_t> chain) {
  std::string out;
  const Screen* prev = nullptr;
  for (const std::size_t i : chain) {
    const Screen& now = s.states[i];
    out += prev == nullptr ? diff::render_full_state(now) : patch(s, *prev, now);
    prev = &now;
  }
  return out;
}

bool autowrap_throughout(const Session& s, std::initializer_list<std::size_t> chain) {
  bool on = true;
  for (const std::size_t i : chain) on = on && s.states[i].modes.autowrap;
  return on;
}

}  // namespace quenlar::xtermtest
