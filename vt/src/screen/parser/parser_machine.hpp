#pragma once
// The escape-sequence state machine over the parser fields of a Screen. It
// hands each recognised unit to a sink: the Screen itself in the emulator, a
// recorder in tests. The sink provides
//   print(c), execute_c0(c), escape_function(final), alignment_pattern(),
//   csi_dispatch(final), osc_dispatch(bel_terminated), finish_sixel(),
//   handle_kitty_graphics(), answer_dcs_request()
// and reads the buffers of `fields` while it runs. All state lives in
// `fields`, so input may be split anywhere.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vt/src/screen/parser/utf8_stream.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

namespace parser_limits {

// Buffer caps. "Cap N" means a byte is appended while the buffer holds at
// most N bytes, so it never exceeds N + 1.
// A control sequence has no legitimate use for more than a few dozen bytes;
// beyond 64 KiB further bytes are dropped (every number has saturated long
// before) and the sequence still dispatches at its final byte.
inline constexpr std::size_t kCsiBufferCap = 0xFFFF;
// An OSC payload (titles, clipboard data, notifications) up to 8 MiB.
inline constexpr std::size_t kOscBufferCap = 0x7FFFFF;
// Sixel data up to 4 MiB.
inline constexpr std::size_t kSixelCap = 0x3FFFFF;
// A kitty graphics command (one chunk of its data) up to 256 KiB.
inline constexpr std::size_t kKittyCap = 0x3FFFF;
// A DECRQSS or XTGETTCAP request is a few names at most.
inline constexpr std::size_t kDcsRequestCap = 511;
// A tmux passthrough string: its content plus the "tmux;" prefix.
inline constexpr std::size_t kTmuxStringCap = 0x403FF;
// Completed passthrough content waiting to be parsed again.
inline constexpr std::size_t kTmuxPassthroughLimit = 0x40400;

}  // namespace parser_limits

namespace parser_detail {

inline constexpr std::uint32_t kEsc = 0x1B;
inline constexpr std::uint32_t kBel = 0x07;
inline constexpr std::uint32_t kCan = 0x18;
inline constexpr std::uint32_t kSub = 0x1A;
inline constexpr std::uint32_t kDel = 0x7F;
inline constexpr std::uint32_t kBackslash = 0x5C;

// C0 controls other than ESC, CAN and SUB.
constexpr bool is_c0(std::uint32_t c) { return c < 0x20 && c != kEsc && c != kCan && c != kSub; }

inline void append_capped(std::string& buffer, std::uint32_t c, std::size_t cap) {
  if (buffer.size() <= cap) buffer.push_back(static_cast<char>(c));
}

// A code point above 0x7F as its UTF-8 bytes, whole or not at all, within the
// same bound as append_capped.
inline void append_utf8_capped(std::string& buffer, std::uint32_t c, std::size_t cap) {
  const std::size_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  if (buffer.size() + length <= cap + 1) push_utf8(buffer, c);
}

// CAN or SUB inside a sequence: everything collected is dropped.
inline void abort_sequence(ParserFields& p) {
  p.parser_state = ParserState::Ground;
  p.csi_buffer.clear();
  p.osc_buffer.clear();
  p.string_buffer.clear();
  p.sixel_active = false;
  p.kitty_active = false;
  p.dcs_request = 0;
  p.esc_intermediate = 0;
}

inline void drop_string(ParserFields& p) {
  p.sixel_active = false;
  p.kitty_active = false;
  p.dcs_request = 0;
  p.string_buffer.clear();
}

// ESC \ after a tmux passthrough string: its content after "tmux;" waits in
// tmux_passthrough, as much as fits.
inline void finish_tmux_string(ParserFields& p) {
  static constexpr std::string_view kPrefix = "tmux;";
  const std::string& s = p.string_buffer;
  if (s.size() >= kPrefix.size() && std::string_view(s).substr(0, kPrefix.size()) == kPrefix) {
    const std::size_t limit = parser_limits::kTmuxPassthroughLimit;
    const std::size_t room = limit - std::min(limit, p.tmux_passthrough.size());
    p.tmux_passthrough.append(s, kPrefix.size(), std::min(room, s.size() - kPrefix.size()));
  }
  p.string_buffer.clear();
  p.parser_state = ParserState::Ground;
}

// ESC followed by c (also reached after an OSC or a string ends without ST).
template <typename Sink>
void escape_step(ParserFields& p, Sink& sink, std::uint32_t c) {
  if (c == kEsc) {
    p.parser_state = ParserState::Escape;
    return;
  }
  if (is_c0(c)) {
    p.parser_state = ParserState::Escape;
    sink.execute_c0(c);
    return;
  }
  p.parser_state = ParserState::Ground;
  switch (c) {
    case '(':
    case ')':
    case '*':
    case '+':
      p.designating_set = static_cast<std::uint8_t>(c == '(' ? 1 : c == ')' ? 2 : c == '*' ? 3 : 4);
      p.esc_intermediate = 0;
      p.parser_state = ParserState::Designate;
      return;
    case '7':  // DECSC
    case '8':  // DECRC
    case 'D':  // IND
    case 'E':  // NEL
    case 'H':  // HTS
    case 'M':  // RI
    case 'c':  // RIS
      sink.escape_function(c);
      return;
    case 'P':  // DCS
      p.string_buffer.clear();
      p.sixel_active = false;
      p.kitty_active = false;
      p.dcs_intermediate = 0;
      p.dcs_request = 0;
      p.parser_state = ParserState::DcsEntry;
      return;
    case 'X':  // SOS
    case '^':  // PM
      p.sixel_active = false;
      p.kitty_active = false;
      p.parser_state = ParserState::StringIgnore;
      return;
    case '[':
      p.csi_buffer.clear();
      p.parser_state = ParserState::Csi;
      return;
    case ']':
      p.osc_buffer.clear();
      p.parser_state = ParserState::OscString;
      return;
    case '_':  // APC
      p.string_buffer.clear();
      p.sixel_active = false;
      p.kitty_active = false;
      p.parser_state = ParserState::ApcEntry;
      return;
    default:
      break;
  }
  if ((c >= 0x20 && c <= 0x27) || (c >= 0x2C && c <= 0x2F)) {
    p.esc_intermediate = static_cast<std::uint8_t>(c);
    p.parser_state = ParserState::EscapeIntermediate;
  }
  // A lone string terminator and every other final are ignored.
}

}  // namespace parser_detail

template <typename Sink>
void parse_step(ParserFields& p, Sink& sink, std::uint32_t c) {
  using namespace parser_detail;
  namespace lim = parser_limits;
  if ((c == kCan || c == kSub) && p.parser_state != ParserState::Ground) {
    abort_sequence(p);
    return;
  }
  switch (p.parser_state) {
    case ParserState::Ground:
      if (c == kEsc) {
        p.parser_state = ParserState::Escape;
      } else if (c < 0x20) {
        sink.execute_c0(c);
      } else {
        sink.print(c);  // DEL and C1 code points are dropped there
      }
      return;

    case ParserState::Escape:
      escape_step(p, sink, c);
      return;

    case ParserState::EscapeIntermediate:
      if (c == kEsc) {
        p.parser_state = ParserState::Escape;
      } else if (c < 0x20) {
        sink.execute_c0(c);
      } else if (c >= 0x30) {
        const bool decaln = c == '8' && p.esc_intermediate == '#';
        p.esc_intermediate = 0;
        p.parser_state = ParserState::Ground;
        if (decaln) sink.alignment_pattern();
      }
      // Further intermediates are ignored; the first one stays.
      return;

    case ParserState::Designate:
      if (c == kEsc) {
        p.parser_state = ParserState::Escape;
      } else if (c >= 0x20 && c <= 0x2F) {
        p.esc_intermediate = static_cast<std::uint8_t>(c);
      } else {
        // Only G0 and G1 are recorded; G2 and G3 have no effect.
        const bool graphics = c == '0' && p.esc_intermediate == 0;
        if (p.designating_set == 1) p.g0_graphics = graphics;
        if (p.designating_set == 2) p.g1_graphics = graphics;
        p.esc_intermediate = 0;
        p.parser_state = ParserState::Ground;
      }
      return;

    case ParserState::Csi:
      if (c == kEsc) {
        p.csi_buffer.clear();
        p.parser_state = ParserState::Escape;
      } else if (c < 0x20) {
        sink.execute_c0(c);
      } else if (c <= 0x3F || c == kDel) {
        append_capped(p.csi_buffer, c, lim::kCsiBufferCap);
      } else if (c <= 0x7E) {
        p.parser_state = ParserState::Ground;
        sink.csi_dispatch(static_cast<std::uint8_t>(c));
      }
      // From 0x80: ignored.
      return;

    case ParserState::OscString:
      if (c == kBel) {
        p.parser_state = ParserState::Ground;
        sink.osc_dispatch(true);
      } else if (c == kEsc) {
        p.parser_state = ParserState::OscEscape;
      } else if (p.osc_buffer.size() <= lim::kOscBufferCap) {
        push_utf8(p.osc_buffer, c);
      }
      return;

    case ParserState::OscEscape:
      p.parser_state = ParserState::Ground;
      sink.osc_dispatch(false);
      if (c != kBackslash) escape_step(p, sink, c);
      return;

    case ParserState::DcsEntry:
      if (c >= 0x20 && c <= 0x2F) {
        p.dcs_intermediate = static_cast<std::uint8_t>(c);
      } else if (c == kEsc) {
        p.parser_state = ParserState::StringEscape;
      } else if (c < 0x40 || c >= 0x7F) {
        // Header parameters and controls are not kept.
      } else if (c == 'q') {
        if (p.dcs_intermediate == 0) {
          p.string_buffer.clear();
          p.sixel_active = true;
          p.parser_state = ParserState::SixelString;
        } else if (p.dcs_intermediate == '$' || p.dcs_intermediate == '+') {
          p.string_buffer.clear();
          p.dcs_request = p.dcs_intermediate;
          p.parser_state = ParserState::DcsRequestString;
        } else {
          p.parser_state = ParserState::StringIgnore;
        }
      } else if (c == 't') {
        p.string_buffer.assign(1, 't');
        p.parser_state = ParserState::TmuxString;
      } else {
        p.parser_state = ParserState::StringIgnore;
      }
      return;

    case ParserState::ApcEntry:
      if (c == kEsc) {
        p.parser_state = ParserState::StringEscape;
      } else if (c == 'G') {
        p.kitty_active = true;
        p.string_buffer.clear();
        p.parser_state = ParserState::KittyString;
      } else {
        p.parser_state = ParserState::StringIgnore;
      }
      return;

    case ParserState::StringIgnore:
      if (c == kEsc) p.parser_state = ParserState::StringEscape;
      return;

    case ParserState::SixelString:
    case ParserState::KittyString:
    case ParserState::DcsRequestString:
    case ParserState::TmuxString: {
      if (c == kEsc) {
        p.parser_state =
            p.parser_state == ParserState::TmuxString ? ParserState::TmuxEscape : ParserState::StringEscape;
        return;
      }
      if (c > 0x7F) {
        // Passthrough content goes on as the UTF-8 it came in; the other
        // strings are ASCII.
        if (p.parser_state == ParserState::TmuxString) append_utf8_capped(p.string_buffer, c, lim::kTmuxStringCap);
        return;
      }
      const std::size_t cap = p.parser_state == ParserState::SixelString  ? lim::kSixelCap
                              : p.parser_state == ParserState::KittyString ? lim::kKittyCap
                              : p.parser_state == ParserState::TmuxString  ? lim::kTmuxStringCap
                                                                          : lim::kDcsRequestCap;
      append_capped(p.string_buffer, c, cap);
      return;
    }

    case ParserState::TmuxEscape:
      // Inner ESCs arrive doubled.
      if (c == kEsc) {
        if (p.string_buffer.size() <= lim::kTmuxStringCap) p.string_buffer.push_back('\x1b');
        p.parser_state = ParserState::TmuxString;
      } else if (c == kBackslash) {
        finish_tmux_string(p);
      } else {
        // ESC and c go in together or not at all.
        if (c <= 0x7F && p.string_buffer.size() < lim::kTmuxStringCap) {
          p.string_buffer.push_back('\x1b');
          p.string_buffer.push_back(static_cast<char>(c));
        }
        p.parser_state = ParserState::TmuxString;
      }
      return;

    case ParserState::StringEscape:
      if (c == kBackslash) {
        const bool sixel = p.sixel_active;
        const bool kitty = p.kitty_active;
        const bool request = p.dcs_request != 0;
        if (sixel) {
          sink.finish_sixel();
        } else if (kitty) {
          sink.handle_kitty_graphics();
        } else if (request) {
          sink.answer_dcs_request();
        }
        drop_string(p);
        p.parser_state = ParserState::Ground;
      } else {
        drop_string(p);
        escape_step(p, sink, c);
      }
      return;
  }
}

}  // namespace quenlar
