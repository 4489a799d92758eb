#pragma once
// An immutable snapshot of the host terminal: what the client's screen is to
// show at one moment, with the counters and relayed items from which the
// difference works out what the client has not seen yet. Copies share every
// item they hold; two states are the same when their generation and echo
// number are equal.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "vt/src/screen/screen.hpp"

namespace quenlar {

class SharedScrollbackStore;

using SharedBytes = std::shared_ptr<const std::string>;
// The newest relayed OSC 133 sequences, oldest first.
using Osc133Log = std::deque<SharedBytes>;

class State {
 public:
  // Fields that own memory first; every one is shared between copies.
  std::shared_ptr<const Screen> screen;  // a copy without history
  std::shared_ptr<const ClipboardItem> clipboard_last;
  SharedBytes osc9_last;
  SharedBytes osc777_last;
  std::shared_ptr<const Osc133Log> osc133_log;
  SharedBytes replay_bytes;                    // present while a replay is requested
  std::shared_ptr<SharedScrollbackStore> store;  // the live store itself, not a copy

  std::uint64_t osc9_count = 0;
  std::uint64_t osc777_count = 0;
  std::uint64_t osc133_count = 0;
  std::uint64_t bell_count = 0;
  std::uint64_t clipboard_count = 0;
  std::uint64_t replay_generation = 0;
  bool live = false;
  bool replay_capable = false;
  bool resume_from_store = true;

  State(std::uint64_t generation, std::uint64_t echo_num, std::uint64_t added_bytes = 0)
      : generation_(generation), echo_num_(echo_num), added_bytes_(added_bytes) {}

  // The state both ends start from: a blank 80 x 24 screen, generation 0.
  static State initial();

  std::uint64_t generation() const { return generation_; }
  std::uint64_t echo_num() const { return echo_num_; }
  // The row storage of the screen copy that no state made before it held
  // when it was made: what keeping this state costs beyond the older ones.
  // A copy with another echo number reports the same figure.
  std::uint64_t added_bytes() const { return added_bytes_; }
  // A copy that differs only in its echo number.
  State with_echo_num(std::uint64_t echo_num) const;

  // The encoded server message that brings a client from old to this state;
  // empty when there is nothing to say.
  std::string diff_from(const State& old) const;

  friend bool operator==(const State& a, const State& b) {
    return a.generation_ == b.generation_ && a.echo_num_ == b.echo_num_;
  }

 private:
  std::uint64_t generation_ = 0;
  std::uint64_t echo_num_ = 0;
  std::uint64_t added_bytes_ = 0;
};

}  // namespace quenlar
