#pragma once
// Entry for fuzzing the emulator: any bytes, never a crash, the record's
// invariants after every chunk, and the same result however the input is cut.
// Faults go through check(), so they end the process as a fuzzer expects.

#include <string_view>

namespace quenlar::screen {

// The first two bytes choose the screen size and a few modes (margins,
// origin, autowrap, the alternate screen, background erase, orphan marks,
// a small history); the rest is fed whole to one screen and in chunks that
// the bytes themselves choose to another.
void fuzz_one(std::string_view bytes);

}  // namespace quenlar::screen
