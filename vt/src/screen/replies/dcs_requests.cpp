// DCS requests: DECRQSS (DCS $ q Pt ST) and XTGETTCAP (DCS + q Pt ST).

#include <string>
#include <string_view>

#include "vt/src/screen/replies/replies.hpp"
#include "vt/src/screen/replies/reply_format.hpp"

namespace quenlar {

namespace {

// Starts with "0" so the reported SGR first resets the pen, then adds one parameter per attribute
// that is on; for example, bold with palette colour 1 as foreground gives "0;1;31m".
void push_sgr_report(std::string& out, const CursorState& c) {
  out += '0';
  const CellFlags f = c.pen_flags;
  if ((f & CellFlag::Bold) != 0) out += ";1";
  if ((f & CellFlag::Faint) != 0) out += ";2";
  if ((f & CellFlag::Italic) != 0) out += ";3";
  // An underline style value of 1 is written plainly as ";4", values 2 to 5 in colon form
  // (";4:3"), and any other value adds no underline parameter.
  const auto style = static_cast<std::uint32_t>(c.pen_ul_style);
  if (style == 1) {
    out += ";4";
  } else if (style >= 2 && style <= 5) {
    out += ";4:";
    push_u32_decimal(out, style);
  }
  if ((f & CellFlag::Blink) != 0) out += ";5";
  if ((f & CellFlag::Inverse) != 0) out += ";7";
  if ((f & CellFlag::Hidden) != 0) out += ";8";
  if ((f & CellFlag::Strike) != 0) out += ";9";
  // Foreground, then background; push_sgr_color writes nothing for a negative colour, so a default
  // colour leaves no parameter.
  push_sgr_color(out, c.pen_fg, 30, 90, 38);
  push_sgr_color(out, c.pen_bg, 40, 100, 48);
  out += 'm';
}

}  // namespace

// Margins and the scroll region are stored 0-based and reported 1-based; for example, scroll_top 0
// and scroll_bottom 23 give the body "1;24r" inside "\eP1$r...\e\\". A request matching none of
// the four settings gets "\eP0$r\e\\" with no body.
std::string decrqss_answer(const Screen& s, std::string_view request) {
  std::string body;
  if (request == "s") {
    push_u32_decimal(body, static_cast<std::uint32_t>(s.margins.left_margin + 1));
    body += ';';
    push_u32_decimal(body, static_cast<std::uint32_t>(s.margins.right_margin + 1));
    body += 's';
  } else if (request == "r") {
    push_u32_decimal(body, static_cast<std::uint32_t>(s.margins.scroll_top + 1));
    body += ';';
    push_u32_decimal(body, static_cast<std::uint32_t>(s.margins.scroll_bottom + 1));
    body += 'r';
  } else if (request == "m") {
    push_sgr_report(body, s.cursor);
  } else if (request == " q") {
    // With no DECSCUSR seen, cursor_style is absent and the style is reported as 0.
    push_u32_decimal(body, s.cursor.cursor_style.value_or(0));
    body += " q";
  } else {
    return "\x1bP0$r\x1b\\";
  }
  return "\x1bP1$r" + body + "\x1b\\";
}

// dcs_request picks the answer: '$' for DECRQSS, '+' for XTGETTCAP. Any other value queues
// nothing.
void Screen::answer_dcs_request() {
  // Controls in the request are dropped, as if never collected: they are not
  // part of any setting or capability name.
  std::string request;
  request.reserve(parser.string_buffer.size());
  for (const char ch : parser.string_buffer) {
    // The comparison is on the unsigned byte, so UTF-8 bytes of 0x80 and up are kept; only bytes
    // below 0x20 are dropped.
    if (static_cast<unsigned char>(ch) >= 0x20) request += ch;
  }
  if (parser.dcs_request == '$') {
    queues.replies += decrqss_answer(*this, request);
  } else if (parser.dcs_request == '+') {
    queues.replies += xtgettcap_answer(request);
  }
}

}  // namespace quenlar
