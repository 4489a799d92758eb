// Pushing onto the kitty keyboard protocol's flag stack (CSI > flags u).

#include "vt/src/screen/screen.hpp"

namespace quenlar {

namespace {

// The protocol defines five flag bits.
constexpr std::uint32_t kKittyKeyboardFlagMask = 0x1F;

}  // namespace

void Screen::push_kitty_keyboard_flags(std::uint32_t flags) {
  std::vector<std::uint8_t>& stack = modes.kitty_keyboard_stack;
  // Drop the oldest entries so the push leaves exactly the limit.
  if (stack.size() >= kKittyKeyboardStackLimit) {
    stack.erase(stack.begin(), stack.end() - (kKittyKeyboardStackLimit - 1));
  }
  stack.push_back(modes.kitty_keyboard_flags);
  modes.kitty_keyboard_flags = static_cast<std::uint8_t>(flags & kKittyKeyboardFlagMask);
}

}  // namespace quenlar
