#pragma once
// Making a State from the host terminal: a Screen copy without history whose
// rows carry ids into its own small tables, the relayed items shared by
// reference, the counters, and the scrollback replay bytes (rendered once per
// history position and size, then reused). The State also learns the row
// storage it holds that no live state held before it (State::added_bytes).

#include "src/state/state.hpp"

namespace quenlar {

class Terminal;

// Raises the terminal's generation on every call, so every snapshot differs
// from every earlier one.
State snapshot(Terminal& terminal);

}  // namespace quenlar
