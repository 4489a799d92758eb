#pragma once
// Everything of the transport that does not depend on the state type: the
// cipher, fragments and codecs, the numbers both sides exchange, the round-trip
// estimate and the timers. Transport<S> adds the current and the sent states
// and passes in the two facts it knows about them: whether the current state
// differs from the newest one sent, and the newest sent number.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vivo-core/src/crypto.hpp"
#include "vivo-core/src/fragments.hpp"
#include "vivo-core/src/transport/timing.hpp"

namespace quenlar {

// What the transport hands the session loop.
struct TransportOutput {
  std::vector<std::string> datagrams;  // sealed, to send in order; empty from recv
  std::string remote_diff;             // diff of a newly accepted client state; empty when none
  bool peer_shutdown = false;          // this datagram carried the client's shutdown

  friend bool operator==(const TransportOutput&, const TransportOutput&) = default;
};

// Without other news a datagram goes out this often.
inline constexpr std::uint64_t kKeepAliveInterval = 3000;
// A newly accepted client state is acknowledged within this time.
inline constexpr std::uint64_t kAckDelay = 100;
// Acknowledgements while either side shuts down go out this soon after a send.
inline constexpr std::uint64_t kShutdownAckDelay = 20;
// A peer heard again after this much silence has come back (roaming, sleep).
inline constexpr std::uint64_t kReturnSilence = 10000;
// Least spacing of sends without server pacing.
inline constexpr std::uint64_t kUnpacedMinInterval = 20;
inline constexpr std::uint64_t kDefaultMinDelay = 8;

class TransportCore {
 public:
  explicit TransportCore(Session session);

  void ensure_codecs();

  std::uint64_t assumed_num() const { return assumed_num_; }
  std::uint64_t remote_num() const { return remote_num_; }
  bool shutting_down() const { return shutting_down_; }
  bool peer_shutdown() const { return peer_shutdown_; }
  const std::optional<RoundTrip>& round_trip() const { return round_trip_; }

  void set_server_pacing(bool on) { server_pacing_ = on; }
  void set_min_delay(std::uint64_t ms) { min_delay_ = ms; }
  void begin_shutdown() { shutting_down_ = true; }

  // Opens and processes one datagram. Only Truncated is an error; everything
  // else that goes wrong yields an empty output. The round-trip estimate, the
  // saved timestamp and the last-heard time follow only a datagram whose
  // sequence number is above every one that opened before.
  std::expected<TransportOutput, DecryptError> receive(std::string_view datagram,
                                                       std::uint64_t now,
                                                       std::uint64_t newest_sent_num);

  std::optional<std::uint64_t> next_send_time(bool state_changed,
                                              std::uint64_t newest_sent_num) const;

  // Notes when a change was first seen and decides whether a send is due now.
  bool send_due(bool state_changed, std::uint64_t newest_sent_num, std::uint64_t now);

  // Builds the instruction for state number new_num with diff from the state
  // numbered base_num, and seals one datagram per fragment.
  std::vector<std::string> send_instruction(std::uint64_t new_num, std::uint64_t base_num,
                                            std::string diff, std::uint64_t now);

 private:
  bool ack_due() const { return remote_num_ > last_sent_ack_; }
  bool unacknowledged(std::uint64_t newest_sent_num) const {
    return newest_sent_num > assumed_num_;
  }
  std::uint64_t paced_send_time(bool state_changed, std::uint64_t newest_sent_num) const;
  void accept_instruction(const Instruction& instruction, std::uint64_t now,
                          std::uint64_t newest_sent_num, TransportOutput& output);

  FragmentSplitter splitter_;
  FragmentReassembly reassembly_;
  Session session_;
  Direction direction_ = Direction::FromServer;
  std::uint64_t next_seq_ = 0;
  std::optional<RoundTrip> round_trip_;
  std::optional<SavedTimestamp> saved_timestamp_;
  std::optional<std::uint64_t> last_heard_;
  std::optional<std::uint64_t> newest_seq_;  // of the newest client datagram that opened
  std::optional<std::uint64_t> change_seen_at_;
  std::optional<std::uint64_t> ack_pending_since_;
  std::uint64_t assumed_num_ = 0;
  std::uint64_t remote_num_ = 0;
  std::uint64_t last_sent_ack_ = 0;
  std::uint64_t last_sent_old_num_ = 0;
  std::uint64_t last_send_time_ = 0;
  std::uint64_t min_delay_ = kDefaultMinDelay;
  bool has_sent_ = false;
  bool server_pacing_ = false;
  bool resend_now_ = false;
  bool peer_returned_ = false;
  bool shutting_down_ = false;
  bool peer_shutdown_ = false;
};

}  // namespace quenlar
