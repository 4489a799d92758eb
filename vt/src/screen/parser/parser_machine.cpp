// The emulator's byte and code point entry: decoding, the state machine with
// the Screen as its sink, the bulk paths for printable text, and the ESC
// functions.

#include "vt/src/screen/parser/parser_machine.hpp"

#include <algorithm>
#include <bit>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vt/src/screen/parser/params.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

namespace {

// Passes over nested tmux passthrough content per feed; the rest waits.
constexpr int kTmuxPasses = 16;

}  // namespace

void Screen::escape_function(std::uint32_t final_char) {
  switch (final_char) {
    case '7':
      save_cursor(cursor_slot());
      return;
    case '8':
      restore_cursor(cursor_slot());
      return;
    case 'D':
      index();
      return;
    case 'E': {
      const bool to_margin = horizontal_margins_in_force() &&
                             (cursor.cursor_col >= margins.left_margin || modes.origin_mode);
      cursor.cursor_col = to_margin ? margins.left_margin : 0;
      index();
      return;
    }
    case 'H':
      if (cursor.cursor_col >= 0 && static_cast<std::size_t>(cursor.cursor_col) < margins.tab_stops.size())
        margins.tab_stops[static_cast<std::size_t>(cursor.cursor_col)] = true;
      return;
    case 'M':
      reverse_index();
      return;
    case 'c':
      reset(cols_, rows_);
      return;
    default:
      return;
  }
}

void Screen::advance(std::span<const std::uint32_t> code_points) {
  const bool outermost = !parsing_;
  parsing_ = true;
  const std::uint32_t* text = code_points.data();
  std::size_t n = code_points.size();
  while (n > 0) {
    const std::uint32_t c = *text;
    if (c >= 0x20 && c <= 0x7E && parser.parser_state == ParserState::Ground) {
      const std::size_t done = print_ascii_run(text, n);
      text += done;
      n -= done;
      continue;
    }
    parse_step(parser, *this, c);
    ++text;
    --n;
  }
  if (outermost) {
    parsing_ = false;
    collect_styles_if_alone();
  }
}

namespace {

// The run of parameter and intermediate bytes (0x20 to 0x3F) at the start of
// `bytes`.
std::size_t scan_csi_run(const std::uint8_t* bytes, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time; moved to the signed range, a byte compares as
  // unsigned.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i below_run = _mm_set1_epi8(static_cast<char>(0x1F ^ 0x80));
  const __m128i above_run = _mm_set1_epi8(static_cast<char>(0x40 ^ 0x80));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), flip);
    const auto in_run =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, below_run), _mm_cmplt_epi8(v, above_run))));
    if (in_run != 0xFFFF) return i + static_cast<unsigned>(std::countr_one(in_run));
  }
#endif
  while (i < n && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
  return i;
}

// Appends a run of collected bytes, up to the same cap that collecting byte
// by byte stops at.
void append_to_csi_buffer(std::string& buffer, const std::uint8_t* bytes, std::size_t run) {
  if (buffer.size() <= parser_limits::kCsiBufferCap) {
    const std::size_t room = parser_limits::kCsiBufferCap + 1 - buffer.size();
    buffer.append(reinterpret_cast<const char*>(bytes), std::min(run, room));
  }
}

}  // namespace

// Parameter and intermediate bytes of a control sequence are only
// collected: a run of them goes into the buffer at once.
std::size_t Screen::collect_csi_run(const std::uint8_t* bytes, std::size_t n) {
  const std::size_t run = scan_csi_run(bytes, n);
  append_to_csi_buffer(parser.csi_buffer, bytes, run);
  return run;
}

// ESC [ in Ground: the parameters and the final byte of the control sequence
// are taken at once, as far as the bytes go, leaving what the state machine
// would byte by byte (the final dispatched, or the sequence still open). The
// parameter bytes are collected only for what is not a plain SGR: the
// buffer is the state machine's scratch, read by nothing once the sequence
// has been dispatched.
std::size_t Screen::collect_and_dispatch_csi(const std::uint8_t* bytes, std::size_t n) {
  // SGR of numbers and semicolons only, most of what colourful output
  // sends, has no prefix, intermediate or sub-parameter to look for.
  if (const TakenSgr taken = take_plain_sgr(bytes, n, pen_style()); taken.length != 0) return taken.length;
  parser.csi_buffer.clear();
  parser.parser_state = ParserState::Csi;
  std::size_t used = scan_csi_run(bytes, n);
  append_to_csi_buffer(parser.csi_buffer, bytes, used);
  if (used < n && bytes[used] >= 0x40 && bytes[used] <= 0x7E) {
    parser.parser_state = ParserState::Ground;
    csi_dispatch(bytes[used++]);
  }
  return used;
}

// Decodes a stretch of bytes and parses it; an incomplete sequence at its end
// becomes the held tail.
void Screen::feed_decoded(std::string_view bytes) {
  std::vector<std::uint32_t> decoded;
  decoded.swap(parser.decode_buffer);  // parse from a local the handlers cannot disturb
  const std::size_t used = decode_utf8_stream(bytes, decoded);
  advance(decoded);
  decoded.swap(parser.decode_buffer);
  parser.utf8_tail.assign(bytes.substr(used));
}

void Screen::feed(std::string_view bytes) {
  const bool outermost = !parsing_;
  parsing_ = true;
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;

  // A held tail joins the bytes up to and including the first ASCII byte.
  if (!parser.utf8_tail.empty() && n > 0) {
    std::size_t j = 0;
    while (j < n && b[j] >= 0x80) ++j;
    if (j < n) ++j;
    std::string joined;
    joined.reserve(parser.utf8_tail.size() + j);
    joined.append(parser.utf8_tail);
    joined.append(bytes.substr(0, j));
    parser.utf8_tail.clear();
    feed_decoded(joined);
    i = j;
  }

  while (i < n) {
    const std::uint8_t c = b[i];
    if (c < 0x80) {
      if (c >= 0x20 && c <= 0x7E && parser.parser_state == ParserState::Ground) {
        i += print_ascii_run(b + i, n - i);
      } else if (c >= 0x20 && c <= 0x3F && parser.parser_state == ParserState::Csi) {
        i += collect_csi_run(b + i, n - i);
      } else if (c == parser_detail::kEsc && parser.parser_state == ParserState::Ground && i + 1 < n &&
                 b[i + 1] == '[') {
        i += collect_and_dispatch_csi(b + i + 2, n - i - 2) + 2;
      } else if (c < 0x20 && c != parser_detail::kEsc && parser.parser_state == ParserState::Ground) {
        // A control in Ground (the line ends above all) is executed as it is.
        execute_c0(c);
        ++i;
      } else {
        parse_step(parser, *this, c);
        ++i;
      }
      continue;
    }
    if (parser.parser_state == ParserState::Ground) {
      const std::size_t done = print_text_run(b + i, n - i);
      if (done > 0) {
        i += done;
        continue;
      }
    }
    // A run of bytes from 0x80 with the ASCII byte that ends it, so that a
    // broken sequence before that byte is decided now, not held back. (In
    // Ground, only a sequence that the chunk ends inside comes here.)
    std::size_t j = i;
    while (j < n && b[j] >= 0x80) ++j;
    if (j < n) ++j;
    feed_decoded(bytes.substr(i, j - i));
    i = j;
  }

  // Completed tmux passthrough content is parsed as if the shell had written
  // it; nested passthrough gets a bounded number of passes.
  for (int pass = 0; pass < kTmuxPasses && !parser.tmux_passthrough.empty(); ++pass) {
    std::string inner;
    inner.swap(parser.tmux_passthrough);
    ++parser.passthrough_passes;
    std::vector<std::uint32_t> decoded;
    decoded.swap(parser.decode_buffer);
    decode_utf8_stream(inner, decoded);  // an incomplete end is dropped
    advance(decoded);
    decoded.swap(parser.decode_buffer);
  }
  if (outermost) {
    parsing_ = false;
    collect_styles_if_alone();
  }
}

}  // namespace quenlar
