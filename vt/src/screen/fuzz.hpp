#pragma once
// Entry for fuzzing the emulator: any bytes, never a crash, the record's
// invariants after every chunk, and the same result however the input is cut.
// Faults go through check(), so they end the process as a fuzzer expects.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quenlar::screen {

// Bytes at the front of the input that set the screen up.
inline constexpr std::size_t kFuzzSetupBytes = 2;

// What an input's first two bytes choose: the screen's size, switches that a
// server may turn on, and modes that a program may have left set.
struct FuzzSetup {
  std::int32_t cols = 1;
  std::int32_t rows = 1;
  bool background_erase = false;
  bool orphan_mark_base = false;
  bool autowrap = true;
  bool origin_mode = false;
  bool alternate_screen = false;
  bool insert_mode = false;
  bool lr_margin_mode = false;
  std::uint64_t history_limit = 5000;
};

// The setup of an input (a missing byte reads as 0), and the rest of it: the
// output that is fed.
FuzzSetup read_fuzz_setup(std::string_view bytes);
std::string_view fuzz_output(std::string_view bytes);

// The first two bytes choose the screen size and a few modes (margins,
// origin, autowrap, the alternate screen, background erase, orphan marks,
// a small history); the rest is fed whole to one screen and in chunks that
// the bytes themselves choose to another.
void fuzz_one(std::string_view bytes);

}  // namespace quenlar::screen
