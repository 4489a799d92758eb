#pragma once
// The session an end-to-end input describes: its header chooses the window,
// the scrollback settings, the cuts of the output, the resizes and the
// client's returns; the output goes through a host Terminal chunk by chunk,
// every chunk ends in a snapshot, and the states go to two clients, a steady
// one sent every state and a lagging one sent only every few, each time from
// the state it was sent last. What a client does with its messages is the
// caller's: the differential target applies and compares them, the wire test
// hashes them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "src/common/settings.hpp"
#include "vt/src/screen/grid/style_table.hpp"

namespace quenlar {
class State;
class Terminal;
}  // namespace quenlar

namespace quenlar::fuzz {

// Bytes at the front of the input that choose how the session runs.
inline constexpr std::size_t kE2eHeaderBytes = 6;

// The header, byte by byte:
//   0  columns, 1 + b % 80
//   1  rows, 1 + b % 24
//   2  bits 0-1 scrollback (default; 4 rows replayed; not live; none),
//      bits 2-3 how many states the lagging client lets pass (2, 3, 4 or 7),
//      bits 4-7 the chance per chunk, in 64ths, that the client comes back
//      and is sent a scrollback replay
//   3  longest chunk; 0 feeds the whole output as one chunk
//   4  bits 0-3 the chance per chunk, in 64ths, of a resize; bits 4-7 and
//   5  the seed of the cuts, resizes and returns
// The rest is shell output.
struct E2ePlan {
  std::uint16_t cols = 80;
  std::uint16_t rows = 24;
  ScrollbackSettings scrollback;
  std::uint32_t lag_period = 2;
  std::uint32_t comeback_chance = 0;  // in 64ths per chunk
  std::uint32_t resize_chance = 0;    // in 64ths per chunk
  std::uint32_t longest_chunk = 0;    // 0: one chunk
  std::uint32_t seed = 0;
  std::string_view output;
  // The host terminal's style table: its usual limits, or these (not from
  // the input: its caller's choice).
  std::optional<StyleTableLimits> style_limits;
};

E2ePlan read_e2e_plan(std::string_view bytes);

enum class E2eClient : std::uint8_t { Steady, Lagging };

// The two clients of a session, as the caller keeps them.
class E2eClients {
 public:
  virtual ~E2eClients() = default;
  // The client's terminal starts blank at this size: at the start, when the
  // window changes, and when the steady client starts over in a new one.
  virtual void restart(E2eClient client, std::int32_t cols, std::int32_t rows) = 0;
  // The client is sent the message that brings it from `old`, the state it
  // was sent last (State::initial() at first), to `now`.
  virtual void send(E2eClient client, const State& old, const State& now, const Terminal& terminal) = 0;
};

void run_e2e_session(const E2ePlan& plan, E2eClients& clients);

}  // namespace quenlar::fuzz
