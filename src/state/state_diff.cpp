// The difference between two states: the encoded server message that brings
// a client from old to new.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/state/relayed_items.hpp"
#include "src/state/scrollback_store.hpp"
#include "src/state/server_message.hpp"
#include "src/state/state.hpp"
#include "vt/src/screen/diff/full_redraw.hpp"
#include "vt/src/screen/diff/patch.hpp"

namespace quenlar {

namespace {

// Shows the cursor, resets the pen and clears the client's screen before a
// full redraw.
constexpr std::string_view kRedrawPrologue = "\x1b[?25h\x1b[m\x1b[H\x1b[2J";
// Clears the client's own scrollback before a replay fills it again.
constexpr std::string_view kClearScrollback = "\x1b[3J";
// The terminal's own cursor style.
constexpr std::string_view kDefaultCursorStyle = "\x1b[0 q";

// The prologue, then a full redraw of `now` over a client that showed `old`.
// The redraw is rendered first and the prologue moved in at its front, in
// the redraw's own buffer, so a large screen's rendering is never held twice.
std::string full_redraw(const Screen& now, const Screen& old, std::string_view prologue) {
  std::string stream = diff::render_full_state(now);
  stream.insert(0, prologue);
  // A redraw writes a cursor style only when there is one, so one the
  // client still has from an acknowledged state is reset here too.
  if (!now.cursor.cursor_style && old.cursor.cursor_style) stream.append(kDefaultCursorStyle);
  return stream;
}

}  // namespace

std::string State::diff_from(const State& old) const {
  const State& now = *this;
  std::optional<CapabilityFlags> capabilities;
  std::string stream;
  if (now.generation_ != old.generation_) {
    const Screen& ns = *now.screen;
    const Screen& os = *old.screen;
    const bool incremental = old.generation_ != 0 && now.replay_generation == old.replay_generation;
    bool title_forced = true;
    if (!incremental) {
      capabilities = CapabilityFlags{now.live, now.replay_capable};
      std::string prologue(kRedrawPrologue);
      if (old.generation_ != 0 && now.live) prologue.append(kClearScrollback);
      if (now.replay_bytes) prologue.append(*now.replay_bytes);
      stream = full_redraw(ns, os, prologue);
    } else if (ns.cols() != os.cols() || ns.rows() != os.rows()) {
      stream = full_redraw(ns, os, kRedrawPrologue);
    } else {
      title_forced = false;
      if (now.store) {
        // Held for the whole screen part; a store left half changed by a
        // failed holder is replaced by an empty one first.
        auto guard = now.store->lock();
        stream = diff::render_screen_part(os, ns, now.resume_from_store, &guard.store());
      } else {
        stream = diff::render_screen_part(os, ns, now.resume_from_store, nullptr);
      }
    }
    append_relayed_items(stream, now, old, incremental, title_forced);
  }
  std::optional<std::uint64_t> echo;
  if (now.echo_num_ != old.echo_num_) echo = now.echo_num_;
  return encode_server_message(capabilities, std::move(stream), echo);
}

}  // namespace quenlar
