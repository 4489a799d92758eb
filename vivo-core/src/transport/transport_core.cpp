/*
 * Runs the number-keeping and timing side of one session's transport. receive() opens a datagram,
 * takes timing from it only when its sequence number is the newest, and feeds its payload to
 * reassembly; a completed Instruction updates assumed_num_ and remote_num_. The caller asks
 * send_due() or next_send_time() when to send. send_instruction() then builds one Instruction,
 * seals each fragment under the next sequence number, and resets the pending-change,
 * pending-acknowledgement and resend marks. Every later timer then counts from that send.
 */
#include "vivo-core/src/transport/transport_core.hpp"

#include <algorithm>

namespace quenlar {
namespace {

// Big-endian: 0x1234 becomes the bytes 0x12 then 0x34.
void append_be16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
}

}  // namespace

TransportCore::TransportCore(Session session) : session_(std::move(session)) {}

void TransportCore::ensure_codecs() {
  splitter_.ensure_compressor();
  reassembly_.ensure_decompressor();
}

std::expected<TransportOutput, DecryptError> TransportCore::receive(std::string_view datagram,
                                                                    std::uint64_t now,
                                                                    std::uint64_t newest_sent_num) {
  auto packet = session_.decrypt(datagram);
  if (!packet) {
    if (packet.error() == DecryptError::Truncated) return std::unexpected(packet.error());
    // Any other failure to open leaves every field untouched and yields an empty output.
    return TransportOutput{};
  }
  // A datagram carrying this side's own direction is ignored before it can change any state.
  if (packet->direction == direction_) return TransportOutput{};

  // Only a datagram newer than every one before it tells when the client was
  // heard and how long the round trip takes: a replayed capture or a late
  // duplicate would skew the send interval and the retransmission time-out,
  // or keep a vanished client looking alive. Its acknowledgement and state
  // still count below.
  if (!newest_seq_ || packet->seq > *newest_seq_) {
    newest_seq_ = packet->seq;
    if (const auto sample = round_trip_sample(now, packet->timestamp_reply)) {
      round_trip_ = next_round_trip(round_trip_, static_cast<double>(*sample));
    }
    saved_timestamp_ = SavedTimestamp{packet->timestamp, now};
    // A gap of at least kReturnSilence since the previous newest datagram marks the client as
    // back, but only under server pacing. It then asks for an immediate resend, and peer_returned_
    // stays set until an acknowledgement reaches the newest sent number.
    if (server_pacing_ && last_heard_ && now >= *last_heard_ + kReturnSilence) {
      resend_now_ = true;
      peer_returned_ = true;
    }
    last_heard_ = now;
  }

  TransportOutput output;
  // Reassembly runs for every datagram that opened, newest or not, so a late fragment can still
  // complete an instruction.
  const std::optional<Instruction> instruction = reassembly_.add(packet->payload);
  if (instruction) accept_instruction(*instruction, now, newest_sent_num, output);
  return output;
}

void TransportCore::accept_instruction(const Instruction& instruction, std::uint64_t now,
                                       std::uint64_t newest_sent_num, TransportOutput& output) {
  if (instruction.ack_num) {
    const std::uint64_t ack = *instruction.ack_num;
    // Acknowledging the newest sent state ends the returned-peer shortcut in paced_send_time.
    if (ack >= newest_sent_num) peer_returned_ = false;
    // The caller trims its sent states below the new assumed_num.
    if (ack > assumed_num_) assumed_num_ = ack;
  }
  if (!instruction.new_num) return;
  const std::uint64_t new_num = *instruction.new_num;
  // A missing old_num counts as state 0.
  const std::uint64_t old_num = instruction.old_num.value_or(0);
  // Shutdown is taken whatever the old number and schedules an acknowledgement.
  if (new_num == kShutdownNum) {
    peer_shutdown_ = true;
    output.peer_shutdown = true;
    remote_num_ = kShutdownNum;
    if (!ack_pending_since_) ack_pending_since_ = now;
    output.remote_diff = instruction.diff.value_or(std::string());
  } else if (new_num > remote_num_ && old_num == remote_num_) {
    output.remote_diff = instruction.diff.value_or(std::string());
    remote_num_ = new_num;
    // The acknowledgement timer starts at the first unacknowledged state; later states do not
    // restart it.
    if (new_num > last_sent_ack_ && !ack_pending_since_) ack_pending_since_ = now;
  }
}

std::optional<std::uint64_t> TransportCore::next_send_time(bool state_changed,
                                                           std::uint64_t newest_sent_num) const {
  if (!has_sent_) {
    // Before the first send last_send_time_ is still 0, so a change or pending acknowledgement is
    // due at once.
    if (state_changed || ack_due()) return last_send_time_;
    return std::nullopt;
  }
  if (!server_pacing_) {
    std::uint64_t at = last_send_time_ + (state_changed || ack_due() ? kUnpacedMinInterval
                                                                     : kKeepAliveInterval);
    if (unacknowledged(newest_sent_num)) {
      // Unacknowledged states pull the send forward to the retransmission time-out. For example,
      // srtt 200 and rttvar 50 give 400 ms after the last send.
      at = std::min(at, last_send_time_ + retransmission_timeout(round_trip_));
    }
    return at;
  }
  return paced_send_time(state_changed, newest_sent_num);
}

std::uint64_t TransportCore::paced_send_time(bool state_changed,
                                             std::uint64_t newest_sent_num) const {
  const std::uint64_t interval = send_interval(round_trip_);
  // The keep-alive is the latest a paced send can be; each case below can only move it earlier.
  // For example, last send 1,000 and srtt 100 give interval 50, so a change seen at 1,000 with
  // min_delay 8 goes at max(1,050, 1,008) = 1,050.
  std::uint64_t at = last_send_time_ + kKeepAliveInterval;
  if (state_changed) {
    // At most one data send per interval, and never before min_delay after the
    // change was first seen.
    at = std::min(at, std::max(last_send_time_ + interval,
                               change_seen_at_.value_or(last_send_time_) + min_delay_));
  }
  if (ack_due()) {
    if (shutting_down_ || peer_shutdown_) {
      at = std::min(at, last_send_time_ + kShutdownAckDelay);
    } else {
      // Without a recorded start, the acknowledgement counts from the last send.
      at = std::min(at, ack_pending_since_.value_or(last_send_time_) + kAckDelay);
    }
  }
  if (!unacknowledged(newest_sent_num)) return at;

  // After a returned client is heard, the resend goes out at the time it was heard, which is at
  // once.
  if (resend_now_) {
    at = std::min(at, last_heard_.value_or(last_send_time_));
  } else {
    const std::uint64_t retransmit = last_send_time_ + retransmission_timeout(round_trip_);
    // A client silent for about 10 s gets only the keep-alive.
    const bool peer_silent = last_heard_ && retransmit >= *last_heard_ + kReturnSilence;
    // For example, last heard 20,000, last send 29,500 and time-out 600 give a retransmit at
    // 30,100, which is at least 30,000, so only the keep-alive is left.
    if (!peer_silent) at = std::min(at, retransmit);
  }
  // If the last send's base already equals the newest acknowledgement, nothing more is needed.
  // Otherwise a returned client gets the rebased diff at once, and any other client gets it within
  // one send interval.
  if (last_sent_old_num_ >= assumed_num_) return at;
  // The client acknowledged a newer state since the last send: a diff from that
  // newer base goes out soon.
  if (peer_returned_) return std::min(at, last_heard_.value_or(0));
  return std::min(at, last_send_time_ + interval);
}

bool TransportCore::send_due(bool state_changed, std::uint64_t newest_sent_num,
                             std::uint64_t now) {
  // change_seen_at_ holds when the current change was first seen, so that min_delay counts from
  // then; it is cleared once nothing differs.
  if (!state_changed) {
    change_seen_at_.reset();
  } else if (!change_seen_at_) {
    change_seen_at_ = now;
  }
  if (!has_sent_) return state_changed || ack_due();
  if (server_pacing_) {
    // Paced mode decides by next_send_time itself, so both calls give the same answer.
    const std::optional<std::uint64_t> at = next_send_time(state_changed, newest_sent_num);
    return at && now >= *at;
  }
  // A now before the last send counts as nothing elapsed rather than wrapping.
  const std::uint64_t since = now > last_send_time_ ? now - last_send_time_ : 0;
  if (since >= kUnpacedMinInterval && (state_changed || ack_due())) return true;
  if (unacknowledged(newest_sent_num)) return since >= retransmission_timeout(round_trip_);
  return since >= kKeepAliveInterval;
}

std::vector<std::string> TransportCore::send_instruction(std::uint64_t new_num,
                                                         std::uint64_t base_num, std::string diff,
                                                         std::uint64_t now) {
  Instruction instruction;
  instruction.protocol_version = kProtocolVersion;
  instruction.old_num = assumed_num_;
  // While shutting down, every send carries kShutdownNum in place of the state number.
  instruction.new_num = shutting_down_ ? kShutdownNum : new_num;
  instruction.ack_num = remote_num_;
  // The diff's base goes out as throwaway_num.
  instruction.throwaway_num = base_num;
  if (!diff.empty()) instruction.diff = std::move(diff);

  // One pair of timestamps for every datagram of this send.
  const std::uint16_t timestamp = wire_timestamp(now);
  // Computed once, so every fragment carries the same pair of timestamps.
  const std::uint16_t timestamp_reply = timestamp_reply_at(saved_timestamp_, now);

  // Each fragment is sealed straight from the compressed stream.
  std::vector<std::string> datagrams;
  // One plaintext buffer is reused; each sealed result is stored before the buffer is cleared for
  // the next fragment.
  std::string plaintext;
  splitter_.for_each_fragment(instruction, [&](const FragmentView& fragment) {
    plaintext.clear();
    append_be16(plaintext, timestamp);
    append_be16(plaintext, timestamp_reply);
    fragment.append_wire_form(plaintext);
    datagrams.push_back(session_.encrypt(direction_, next_seq_, plaintext));
    // Each fragment uses one sequence number, so a send of three fragments advances next_seq_ by
    // three.
    ++next_seq_;
  });

  last_send_time_ = now;
  // These records let ack_due() and paced_send_time see whether a newer client state or
  // acknowledgement has arrived since this send.
  last_sent_ack_ = remote_num_;
  last_sent_old_num_ = assumed_num_;
  has_sent_ = true;
  change_seen_at_.reset();
  ack_pending_since_.reset();
  resend_now_ = false;
  return datagrams;
}

}  // namespace quenlar
