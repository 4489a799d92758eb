#pragma once
// Fixed shell sessions replayed through the server message: a host Terminal
// takes each step (output chunks, then an optional window size), a snapshot
// follows every step, and two clients follow the snapshots: a steady one fed
// every state and a lagging one that skips every other state; at the end a
// third client attaches and is sent the history first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenlar {
class Screen;
}

namespace quenlar::sessiontest {

// The screen update data of an encoded server message (empty when none).
std::string stream_of(const std::string& message);

// A terminal on the client's side: it keeps link ids and erases with the
// current background, as terminals do.
Screen client_screen(int cols, int rows);

struct WindowSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};

struct ChainStep {
  std::vector<std::string> chunks;  // shell output, fed one after another
  std::optional<WindowSize> resize;  // the client's window, changed after the output
};

// Empty when both clients show the host's screen after every state they got
// and the host fed each step whole shows what it shows fed in chunks; else
// what differs, with the streams.
std::string replay_chain(WindowSize size, const std::vector<ChainStep>& steps);

}  // namespace quenlar::sessiontest
