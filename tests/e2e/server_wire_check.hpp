#pragma once
// What the test client checks of everything the server sends it: every
// datagram opens with the session key and comes from the server's direction
// with a sequence number above the last one; fragments of one instruction
// agree with each other and ids never go back; every instruction whose
// fragments are all in inflates and decodes; and the numbers of the
// instructions move as the transport lets them. The client reports what it
// saw; the checks keep the first faults as text.
//
// Over loopback nothing is reordered, so a sequence number or an id that
// goes back is the server's fault, not the network's.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vivo-core/src/fragments.hpp"
#include "vivo-core/src/wire/instruction.hpp"

namespace quenlar::e2e {

class ServerWireCheck {
 public:
  // The faults seen, the first kMaxKept of them as text.
  std::uint64_t fault_count() const { return faults_; }
  const std::vector<std::string>& faults() const { return kept_; }
  std::string faults_text() const {
    std::string text;
    for (const std::string& fault : kept_) text += fault + "\n";
    if (faults_ > kept_.size()) text += "... " + std::to_string(faults_ - kept_.size()) + " more\n";
    return text;
  }

  void fault(std::string text) {
    ++faults_;
    if (kept_.size() < kMaxKept) kept_.push_back(std::move(text));
  }

  // A datagram that did not open with the session key.
  void unopened(std::size_t bytes) { fault("a datagram of " + std::to_string(bytes) + " bytes did not open"); }

  // A datagram that opened; false when its plaintext cannot carry a fragment.
  bool opened(bool from_server, std::uint64_t seq, std::size_t plaintext_bytes) {
    if (!from_server) fault("datagram " + std::to_string(seq) + " has the client's direction");
    if (last_seq_ && seq <= *last_seq_) {
      fault("sequence number " + std::to_string(seq) + " after " + std::to_string(*last_seq_));
    }
    last_seq_ = seq;
    if (plaintext_bytes < kTimestampBytes + kFragmentHeaderBytes) {
      fault("datagram " + std::to_string(seq) + " carries " + std::to_string(plaintext_bytes) +
            " bytes, too few for a fragment");
      return false;
    }
    return from_server;
  }

  // One fragment's payload. True when it is the last missing fragment of its
  // instruction, which must then inflate and decode.
  bool fragment(std::string_view payload) {
    const std::optional<std::uint64_t> id = fragment_id_of(payload);
    if (!id) return false;
    const auto word = static_cast<std::uint16_t>(static_cast<unsigned char>(payload[8]) << 8 |
                                                 static_cast<unsigned char>(payload[9]));
    const std::size_t num = word & kFragmentNumMask;
    const bool final = (word & kFinalBit) != 0;
    const std::string where = "fragment " + std::to_string(num) + " of instruction " + std::to_string(*id);
    if (current_id_ && *id < *current_id_) {
      fault(where + " after instruction " + std::to_string(*current_id_));
      return false;
    }
    if (current_id_ != id) {
      current_id_ = id;
      digests_.clear();
      final_num_.reset();
      arrived_ = 0;
      complete_ = false;
    }
    if ((final_num_ && num > *final_num_) || (final && final_num_ && num != *final_num_) ||
        (final && num + 1 < digests_.size())) {
      fault(where + " disagrees with the instruction's last fragment");
      return false;
    }
    if (final) final_num_ = num;
    if (digests_.size() <= num) digests_.resize(num + 1);
    const std::size_t digest = std::hash<std::string_view>{}(payload.substr(kFragmentHeaderBytes));
    if (digests_[num] && *digests_[num] != digest) fault(where + " came again with other contents");
    if (!digests_[num]) {
      digests_[num] = digest;
      ++arrived_;
    }
    if (complete_ || !final_num_ || arrived_ != *final_num_ + 1) return false;
    complete_ = true;
    return true;
  }

  // The instruction whose fragments are all in did not inflate or decode.
  void undecodable() { fault("instruction " + std::to_string(current_id_.value_or(0)) + " does not decode"); }

  // A decoded instruction, with the newest state the client made and the
  // newest server state it has acknowledged so far.
  void instruction(const Instruction& instruction, std::uint64_t own_newest, std::uint64_t acknowledged) {
    const std::string where = "instruction " + std::to_string(current_id_.value_or(0));
    if (instruction.protocol_version != kProtocolVersion) fault(where + " has another protocol version");
    if (!instruction.old_num || !instruction.new_num || !instruction.ack_num || !instruction.throwaway_num) {
      fault(where + " lacks one of its numbers");
      return;
    }
    const std::uint64_t old_num = *instruction.old_num;
    const std::uint64_t new_num = *instruction.new_num;
    const std::uint64_t ack_num = *instruction.ack_num;
    const auto numbers = [&] {
      return " (old " + std::to_string(old_num) + ", new " + std::to_string(new_num) + ", ack " +
             std::to_string(ack_num) + ", throwaway " + std::to_string(*instruction.throwaway_num) + ")";
    };
    if (*instruction.throwaway_num > old_num) fault(where + " throws away its own base" + numbers());
    if (old_num > acknowledged) {
      fault(where + " starts from a state the client never acknowledged (newest " +
            std::to_string(acknowledged) + ")" + numbers());
    }
    if (old_num < last_old_) fault(where + " starts from an older state than before" + numbers());
    last_old_ = std::max(last_old_, old_num);
    if (new_num != kShutdownNum) {
      if (new_num < old_num) fault(where + " leads to a state older than its base" + numbers());
      if (new_num < last_new_) fault(where + " leads to an older state than before" + numbers());
      last_new_ = std::max(last_new_, new_num);
    }
    if (ack_num != kShutdownNum) {
      if (ack_num > own_newest) {
        fault(where + " acknowledges a client state never sent (newest " + std::to_string(own_newest) + ")" +
              numbers());
      }
      if (ack_num < last_ack_) fault(where + " acknowledges less than before" + numbers());
      last_ack_ = std::max(last_ack_, ack_num);
    }
  }

 private:
  static constexpr std::size_t kMaxKept = 20;  // enough to see the pattern of a fault
  static constexpr std::size_t kTimestampBytes = 4;
  static constexpr std::uint16_t kFinalBit = 0x8000;
  static constexpr std::uint16_t kFragmentNumMask = 0x7FFF;

  std::uint64_t faults_ = 0;
  std::vector<std::string> kept_;
  std::optional<std::uint64_t> last_seq_;
  std::optional<std::uint64_t> current_id_;
  std::vector<std::optional<std::size_t>> digests_;  // of each fragment's contents, by number
  std::optional<std::size_t> final_num_;
  std::size_t arrived_ = 0;
  bool complete_ = false;
  std::uint64_t last_old_ = 0;
  std::uint64_t last_new_ = 0;
  std::uint64_t last_ack_ = 0;
};

}  // namespace quenlar::e2e
