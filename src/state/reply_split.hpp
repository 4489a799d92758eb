#pragma once
// The emulator's replies of a feed, one at a time. Terminal::feed hands them
// over back to back; each was made as one whole escape sequence that starts
// with ESC and holds no other ESC than that of its closing string terminator
// (ESC \), so a new reply starts at every ESC that is not followed by "\".

#include <concepts>
#include <cstddef>
#include <string_view>

namespace quenlar {

// Calls `each` with every reply of `replies`, in order, without copying.
template <class Each>
  requires std::invocable<Each&, std::string_view>
void for_each_reply(std::string_view replies, Each&& each) {
  std::size_t start = 0;
  while (start < replies.size()) {
    std::size_t next = replies.find('\x1b', start + 1);
    while (next != std::string_view::npos && next + 1 < replies.size() &&
           replies[next + 1] == '\\') {
      next = replies.find('\x1b', next + 2);
    }
    if (next == std::string_view::npos) next = replies.size();
    each(replies.substr(start, next - start));
    start = next;
  }
}

}  // namespace quenlar
