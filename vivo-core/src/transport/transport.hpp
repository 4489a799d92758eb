#pragma once
// This side's endpoint of the state-synchronisation protocol for one session.
//
// It holds the state to be sent, the states sent and not yet superseded on the
// client, and the protocol numbers and timers (TransportCore). The session loop
// passes in datagrams and times in milliseconds and sends what comes out; the
// transport reads no clock and touches no socket.

#include <concepts>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vivo-core/src/crypto.hpp"
#include "vivo-core/src/transport/state_concept.hpp"
#include "vivo-core/src/transport/transport_core.hpp"

namespace quenlar {

template <TransportState S>
struct SentState {
  std::uint64_t num = 0;
  S state;
};

template <TransportState S>
class Transport {
 public:
  // Sent state 0 and the current state are both S::initial(), so nothing is
  // due until the current state changes or a client state is accepted.
  explicit Transport(Session session) : current_state_(S::initial()), core_(std::move(session)) {
    sent_states_.push_back(SentState<S>{0, S::initial()});
  }

  // Creates the reusable compressor and decompressor.
  void ensure_codecs() { core_.ensure_codecs(); }

  // Processes one received datagram that arrived at now. Only a datagram too
  // short to open is an error; the output's datagrams are always empty. A
  // datagram that is not newer than every earlier one leaves the timers alone
  // (see TransportCore::receive).
  std::expected<TransportOutput, DecryptError> recv(std::string_view datagram, std::uint64_t now) {
    const std::uint64_t assumed_before = core_.assumed_num();
    auto output = core_.receive(datagram, now, newest_sent_num());
    if (core_.assumed_num() > assumed_before) drop_acknowledged_states();
    return output;
  }

  // Sends when a send is due at now; otherwise returns an empty output and
  // allocates nothing.
  TransportOutput poll_send(std::uint64_t now) {
    TransportOutput output;
    if (core_.send_due(state_changed(), newest_sent_num(), now)) {
      output.datagrams = make_datagrams(now);
    }
    return output;
  }

  // When the next send is due (at or before now: at once), or none.
  std::optional<std::uint64_t> next_send_time() const {
    return core_.next_send_time(state_changed(), newest_sent_num());
  }

  // Records the current state as sent when it changed, and returns the sealed
  // datagrams of the instruction that brings the client from the newest state
  // it acknowledged to the current one. Always at least one datagram.
  std::vector<std::string> make_datagrams(std::uint64_t now) {
    if (state_changed()) {
      sent_states_.push_back(SentState<S>{newest_sent_num() + 1, current_state_});
    }
    const SentState<S>& base = sent_states_.front();
    std::string diff = current_state_.diff_from(base.state);
    return core_.send_instruction(newest_sent_num(), base.num, std::move(diff), now);
  }

  const S& current_state() const { return current_state_; }
  void set_current_state(S state) { current_state_ = std::move(state); }
  // Makes the next current state with make() after letting go of the current
  // one, unless it was sent: what only an unsent state held is held by no
  // state while make() runs, so the new state can tell that it holds it first
  // (and counts it in its added_bytes()).
  template <std::invocable Make>
    requires std::same_as<std::invoke_result_t<Make&>, S>
  void replace_current_state(Make&& make) {
    current_state_ = sent_states_.back().state;
    current_state_ = make();
  }

  void set_server_pacing(bool on) { core_.set_server_pacing(on); }
  void set_min_delay(std::uint64_t ms) { core_.set_min_delay(ms); }
  void begin_shutdown() { core_.begin_shutdown(); }

  std::uint64_t assumed_num() const { return core_.assumed_num(); }
  std::uint64_t remote_num() const { return core_.remote_num(); }
  std::uint64_t newest_sent_num() const { return sent_states_.back().num; }

  // Sent states the client has not acknowledged: newest sent number minus
  // assumed_num, 0 when an acknowledgement ran ahead of the newest state.
  std::uint64_t unacknowledged_count() const {
    const std::uint64_t newest = newest_sent_num();
    return newest > assumed_num() ? newest - assumed_num() : 0;
  }

  // The memory the sent states the client has not acknowledged added
  // (numbers above assumed_num), each run of one generation counted once.
  std::uint64_t unacknowledged_bytes() const { return added_bytes_above(assumed_num()); }
  // The same for every sent state kept, the base of the diffs included.
  std::uint64_t sent_bytes() const { return added_bytes_above(std::nullopt); }

  bool shutting_down() const { return core_.shutting_down(); }
  bool peer_shutdown() const { return core_.peer_shutdown(); }
  const std::optional<RoundTrip>& round_trip() const { return core_.round_trip(); }

 private:
  bool state_changed() const { return !same_state(current_state_, sent_states_.back().state); }

  // The front is the base of every diff: keep the newest state the client may
  // hold, and always at least one.
  void drop_acknowledged_states() {
    while (sent_states_.size() > 1 && sent_states_.front().num < core_.assumed_num()) {
      sent_states_.pop_front();
    }
  }

  // The sum of added_bytes() of the sent states numbered above `above` (all
  // of them without it). A state of the generation of the state before it is
  // a copy with a new echo number and adds nothing of its own.
  std::uint64_t added_bytes_above(std::optional<std::uint64_t> above) const {
    std::uint64_t total = 0;
    const S* previous = nullptr;
    for (const SentState<S>& sent : sent_states_) {
      const bool copy = previous != nullptr && previous->generation() == sent.state.generation();
      if (!copy && (!above || sent.num > *above)) total += sent.state.added_bytes();
      previous = &sent.state;
    }
    return total;
  }

  S current_state_;
  std::deque<SentState<S>> sent_states_;
  TransportCore core_;
};

}  // namespace quenlar
