// DECRQM: the state of an ANSI mode (CSI Ps $ p) or a private mode
// (CSI ? Ps $ p).

#include <string>

#include "vt/src/screen/replies/reply_format.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

namespace {

// DECRQM values.
constexpr std::uint32_t kNotRecognised = 0;
constexpr std::uint32_t kSet = 1;
constexpr std::uint32_t kReset = 2;
constexpr std::uint32_t kPermanentlyReset = 4;

// Maps a tracked flag to the DECRQM answer: 1 when on, 2 when off.
constexpr std::uint32_t from(bool on) { return on ? kSet : kReset; }

// Only IRM (4) has state here. The listed modes always answer 4 (permanently reset), and any other
// number answers 0 (not recognised).
std::uint32_t ansi_mode_value(const Screen& s, std::uint32_t mode) {
  if (mode == 4) return from(s.modes.insert_mode);
  if (mode == 1 || mode == 5 || mode == 7 || mode == 10 || mode == 11 || (mode >= 13 && mode <= 19)) {
    return kPermanentlyReset;
  }
  return kNotRecognised;
}

std::uint32_t private_mode_value(const Screen& s, std::uint32_t mode) {
  const Modes& m = s.modes;
  switch (mode) {
    case 1: return from(m.cursor_keys_app);
    case 6: return from(m.origin_mode);
    case 7: return from(m.autowrap);
    case 25: return from(s.cursor.cursor_visible);
    // All three alternate-screen modes read the one alt_screen flag, so they always answer alike.
    case 47:
    case 1047:
    case 1049: return from(m.alt_screen);
    case 69: return from(m.lr_margin_mode);
    case 1000:
    case 1002:
    // mouse_mode holds a single number, so at most one of these answers set; with 1002 active,
    // 1002 answers 1 while 1000 and 1003 answer 2.
    case 1003: return from(m.mouse_mode == mode);
    case 1004: return from(m.focus_events);
    case 1006: return from(m.sgr_mouse);
    case 2004: return from(m.bracketed_paste);
    case 2026:
      // Without an identity, or with one that does not report sync output, 2026 answers 0 even
      // when sync_output is on.
      if (s.identity.has_value() && s.identity->reports_sync_output) return from(m.sync_output);
      return kNotRecognised;
    default: return kNotRecognised;  // 1007 and 2031 too, although DECSET takes them
  }
}

// Builds "\e[?25;1$y" for private mode 25 when it is set; the ANSI form drops the "?".
void push_mode_report(std::string& out, bool private_mode, std::uint32_t mode, std::uint32_t value) {
  out += private_mode ? "\x1b[?" : "\x1b[";
  push_u32_decimal(out, mode);
  out += ';';
  push_u32_decimal(out, value);
  out += "$y";
}

}  // namespace

// The reply is built whole, then appended to replies in one step.
void Screen::report_ansi_mode(std::uint32_t mode) {
  std::string reply;
  push_mode_report(reply, false, mode, ansi_mode_value(*this, mode));
  queues.replies += reply;
}

void Screen::report_private_mode(std::uint32_t mode) {
  std::string reply;
  push_mode_report(reply, true, mode, private_mode_value(*this, mode));
  queues.replies += reply;
}

}  // namespace quenlar
