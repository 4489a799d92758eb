// Terminal::feed: one chunk of shell output through the emulator, then what
// the session keeps of it: the store update, the bell count, the newest
// clipboard write, the relayed sequences; image data is dropped and the
// answers for the shell are returned.

#include <variant>

#include "src/state/terminal.hpp"
#include "vt/src/screen/images/place_image.hpp"
#include "vt/src/screen/replies/reply_format.hpp"

namespace quenlar {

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
    push_u32_decimal(seq, entry.code);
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
  // Decoding (with the UTF-8 tail of the last chunk), parsing, and the
  // bounded passes over tmux passthrough content.
  screen.feed(bytes);
  if (store) store->lock()->update(screen);
  collect_styles();
  take_events();
  take_clipboard();
  take_relay();
  drop_chunk_images(screen);
  std::string replies;
  replies.swap(screen.queues.replies);
  return replies;
}

}  // namespace quenlar
