// Terminal::feed: one chunk of shell output through the emulator, then what
// the session keeps of it: the store update, the bell count, the newest
// clipboard write, the relayed sequences; image data is dropped and the
// answers for the shell are returned.

#include <algorithm>
#include <charconv>
#include <variant>

#include "src/state/terminal.hpp"

namespace quenlar {

namespace {

// Bytes decoded per call of the parser, so the code point buffer stays small
// whatever the chunk's length. At least 4, so an incomplete sequence at a
// block's end never stops the walk.
constexpr std::size_t kDecodeBlock = 4096;

constexpr std::uint32_t kReplacement = 0xFFFD;

bool in_range(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Strict UTF-8 to code points, one U+FFFD per byte that starts no
// well-formed sequence. Returns the bytes consumed: all of them, except a
// valid but incomplete sequence at the very end.
std::size_t decode_utf8_block(std::string_view in, std::vector<std::uint32_t>& out) {
  out.clear();
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      std::size_t j = i;
      while (j < n && static_cast<unsigned char>(in[j]) < 0x80) out.push_back(static_cast<unsigned char>(in[j++]));
      i = j;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (in_range(b, 0xC2, 0xDF)) {
      len = 2;
    } else if (b == 0xE0) {
      len = 3;
      lo = 0xA0;
    } else if (in_range(b, 0xE1, 0xEC) || b == 0xEE || b == 0xEF) {
      len = 3;
    } else if (b == 0xED) {
      len = 3;
      hi = 0x9F;
    } else if (b == 0xF0) {
      len = 4;
      lo = 0x90;
    } else if (in_range(b, 0xF1, 0xF3)) {
      len = 4;
    } else if (b == 0xF4) {
      len = 4;
      hi = 0x8F;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    const std::size_t avail = n - i;
    const std::size_t have = std::min(avail, len);
    bool well_formed = have < 2 || in_range(static_cast<unsigned char>(in[i + 1]), lo, hi);
    for (std::size_t k = 2; well_formed && k < have; ++k) {
      well_formed = in_range(static_cast<unsigned char>(in[i + k]), 0x80, 0xBF);
    }
    if (avail < len) {
      if (well_formed) return i;  // the rest arrives with the next chunk
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    if (!well_formed) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::uint32_t cp = b & (len == 2 ? 0x1Fu : len == 3 ? 0x0Fu : 0x07u);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3Fu);
    out.push_back(cp);
    i += len;
  }
  return n;
}

// Decodes and parses the bytes in blocks; returns the bytes left unconsumed
// at the end (an incomplete sequence).
std::size_t parse_blocks(Screen& screen, std::string_view bytes) {
  std::vector<std::uint32_t>& points = screen.parser.decode_buffer;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view block = bytes.substr(i, kDecodeBlock);
    const std::size_t used = decode_utf8_block(block, points);
    screen.advance(points);
    i += used;
    if (used < block.size() && i + block.size() - used >= bytes.size()) break;
  }
  points.clear();
  return bytes.size() - std::min(i, bytes.size());
}

void append_decimal(std::string& out, std::uint32_t n) {
  char digits[10];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

}  // namespace

void Terminal::parse_chunk(std::string_view bytes) {
  ParserFields& p = screen.parser;
  if (!p.utf8_tail.empty()) {
    // The tail from the last chunk joins this chunk's bytes up to its first
    // ASCII byte, which always ends the tail's sequence one way or another.
    const auto ascii = std::find_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::size_t joined = ascii == bytes.end() ? bytes.size() : static_cast<std::size_t>(ascii - bytes.begin()) + 1;
    p.utf8_scratch.assign(p.utf8_tail);
    p.utf8_scratch.append(bytes.substr(0, joined));
    p.utf8_tail.clear();
    const std::size_t left = parse_blocks(screen, p.utf8_scratch);
    p.utf8_tail.assign(std::string_view(p.utf8_scratch).substr(p.utf8_scratch.size() - left));
    p.utf8_scratch.clear();
    bytes.remove_prefix(joined);
    if (bytes.empty()) return;
  }
  const std::size_t left = parse_blocks(screen, bytes);
  p.utf8_tail.append(bytes.substr(bytes.size() - left));
}

void Terminal::drain_passthrough() {
  std::string& waiting = screen.parser.tmux_passthrough;
  for (int pass = 0; pass < kPassthroughPasses && !waiting.empty(); ++pass) {
    std::string bytes;
    bytes.swap(waiting);
    // An incomplete sequence at the end of passthrough bytes is dropped.
    parse_blocks(screen, bytes);
  }
}

void Terminal::take_events() {
  for (const TerminalEvent& event : screen.queues.events) {
    if (std::holds_alternative<TerminalEvent::Bell>(event.value)) ++bell_count;
  }
  screen.queues.events.clear();
}

void Terminal::take_clipboard() {
  for (ClipboardItem& item : screen.queues.clipboard_queue) {
    if (item.data.size() > kClipboardLimit) continue;
    clipboard_last = std::make_shared<const ClipboardItem>(std::move(item));
    ++clipboard_count;
  }
  screen.queues.clipboard_queue.clear();
}

void Terminal::take_relay() {
  for (const OscRelayEntry& entry : screen.queues.relay_queue) {
    if (entry.code != 9 && entry.code != 777 && entry.code != 133) continue;
    std::string seq;
    seq.reserve(entry.payload.size() + 10);
    seq += "\x1b]";
    append_decimal(seq, entry.code);
    seq += ';';
    seq += entry.payload;
    seq += entry.bel_terminated ? "\a" : "\x1b\\";
    if (seq.size() > kRelayLimit) continue;
    auto shared = std::make_shared<const std::string>(std::move(seq));
    if (entry.code == 9) {
      osc9_last = std::move(shared);
      ++osc9_count;
    } else if (entry.code == 777) {
      osc777_last = std::move(shared);
      ++osc777_count;
    } else {
      // A snapshot holds the log: it keeps what it saw, the terminal
      // continues on its own copy.
      if (osc133_log.use_count() > 1) osc133_log = std::make_shared<Osc133Log>(*osc133_log);
      if (osc133_log->size() >= kOsc133LogLimit) osc133_log->pop_front();
      osc133_log->push_back(std::move(shared));
      ++osc133_count;
    }
  }
  screen.queues.relay_queue.clear();
}

std::string Terminal::feed(std::string_view bytes) {
  parse_chunk(bytes);
  drain_passthrough();
  if (store) store->lock()->update(screen);
  take_events();
  take_clipboard();
  take_relay();
  screen.images.placements.clear();
  screen.images.kitty_images.clear();
  screen.images.image_files.clear();
  std::string replies;
  replies.swap(screen.queues.replies);
  return replies;
}

}  // namespace quenlar
