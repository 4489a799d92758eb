#pragma once
// How a stress run of a given length spends its time, and the window sizes
// it moves among.
//
// The run: a warm-up burst, then `silences` bursts and a last one, each
// followed by the known picture and a silence that ends with the server's
// figures (the warm-up's are the baseline). Every burst has random resizes
// and one deaf spell of the client; every silence lasts long enough for the
// server to hand freed memory back (it does so within a few seconds of the
// output settling, src/server/freed_memory.hpp).

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

namespace quenlar::stress {

struct Size {
  int cols = 80;
  int rows = 24;
  friend bool operator==(const Size&, const Size&) = default;
};

// The usual sizes, the largest the server takes, and odd ones.
inline constexpr std::array<Size, 7> kSizes = {
    {{80, 24}, {200, 60}, {400, 120}, {1024, 512}, {57, 19}, {133, 41}, {677, 301}}};

struct Schedule {
  // Long enough to visit every size for a second or two.
  std::chrono::seconds warm_up{14};
  std::chrono::seconds burst{5};
  // Output stopped, the client still answering, before the figures are read.
  std::chrono::seconds silence{12};
  int silences = 2;  // bursts between the warm-up and the last one
  // The longest any single wait of the run may take: a server that stops
  // answering fails the run instead of hanging it.
  std::chrono::seconds step_limit{90};
  // The whole run never takes longer than this.
  std::chrono::seconds hard_limit{0};
};

inline Schedule schedule_for(std::chrono::seconds total) {
  Schedule s;
  // A check point a minute, and never fewer than two besides the warm-up's
  // and the last one.
  s.silences = std::max<int>(2, static_cast<int>(total.count() / 60));
  const auto fixed = s.warm_up + s.silence * (s.silences + 2);
  s.burst = std::max(std::chrono::seconds(5), (total - fixed) / (s.silences + 1));
  const auto planned = fixed + s.burst * (s.silences + 1);
  s.hard_limit = planned + planned / 4 + std::chrono::seconds(120);
  return s;
}

}  // namespace quenlar::stress
