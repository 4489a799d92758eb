/*
 * Shared fixtures for the transport tests. FakeState is the state type plugged into Transport,
 * client_datagrams builds what a client would send, and open_send unpacks what the server sent.
 * TestClient plays the client end: it decrypts and reassembles server datagrams, checks each diff
 * against the state it names, and answers from poll. SimulatedNetwork holds datagrams in flight
 * between the two ends. Every Session here is built from test_key, so a fresh Session on either
 * side opens the other's datagrams. A driver calls send on the network, then deliver for each end
 * and each millisecond, which returns only what is due by then.
 */
#pragma once
// Test support for the transport: a fake state, the client side of the
// protocol, and a seeded network that loses, duplicates, reorders and delays.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vivo-core/src/crypto.hpp"
#include "vivo-core/src/fragments.hpp"
#include "vivo-core/src/transport/timing.hpp"
#include "vivo-core/src/transport/transport.hpp"
#include "vivo-core/src/wire/instruction.hpp"

namespace quenlar::testing {

// A state that is only its two numbers, plus optional bulk so that a diff can
// need several fragments, and the memory it claims to add. Its diff names both
// ends: "old_gen.old_echo>gen.echo|".
class FakeState {
 public:
  FakeState() = default;
  // generation and echo name the state in its diff. bulk adds that many random bytes to the diff.
  // added is only reported back through added_bytes.
  FakeState(std::uint64_t generation, std::uint64_t echo, std::size_t bulk = 0, std::uint64_t added = 0)
      : generation_(generation), echo_(echo), bulk_(bulk), added_(added) {}

  static FakeState initial() { return FakeState(); }

  std::string diff_from(const FakeState& old) const {
    // An unchanged state, as judged by same_state, gives an empty diff.
    if (same_state(*this, old)) return "";
    // For example, FakeState(2, 0) diffed from FakeState(1, 0) with no bulk gives "1.0>2.0|".
    std::string diff = std::to_string(old.generation_) + "." + std::to_string(old.echo_) + ">" +
                       std::to_string(generation_) + "." + std::to_string(echo_) + "|";
    // The bulk is seeded by the generation alone, so the same state always yields the same bytes,
    // whatever state it is diffed from.
    std::mt19937 random(static_cast<std::uint32_t>(generation_));
    for (std::size_t i = 0; i < bulk_; ++i) diff.push_back(static_cast<char>(random()));
    return diff;
  }

  std::uint64_t generation() const { return generation_; }
  std::uint64_t echo_num() const { return echo_; }
  std::uint64_t added_bytes() const { return added_; }

 private:
  std::uint64_t generation_ = 0;
  std::uint64_t echo_ = 0;
  std::size_t bulk_ = 0;
  std::uint64_t added_ = 0;
};

// A FakeState that stopped satisfying the transport's concept would fail to compile here rather
// than deep inside Transport.
static_assert(TransportState<FakeState>);

using FakeTransport = Transport<FakeState>;

// The session loop's clock: milliseconds that tests move by hand.
struct FakeClock {
  std::uint64_t now = 0;
  // Returns the new time: from 0, advance(50) returns 50.
  std::uint64_t advance(std::uint64_t ms) { return now += ms; }
};

inline SessionKey test_key() {
  SessionKey key{};
  // The key bytes count up from 0xA0, so every call builds the same key.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(0xA0 + i);
  return key;
}

// One send of the server as the client sees it.
struct OpenedSend {
  // Holds only the datagrams that decrypted, in their send order.
  std::vector<Packet> packets;
  std::vector<std::uint64_t> fragment_ids;
  // Set when reassembly completes; if more than one instruction completes, the last one is kept.
  std::optional<Instruction> instruction;
};

inline std::uint64_t fragment_id_of(std::string_view payload) {
  std::uint64_t id = 0;
  // Reads up to the first eight payload bytes as a big-endian number: 00 00 00 00 00 00 00 02
  // gives 2, and a shorter payload gives fewer bytes.
  for (std::size_t i = 0; i < 8 && i < payload.size(); ++i) {
    id = (id << 8) | static_cast<unsigned char>(payload[i]);
  }
  return id;
}

inline OpenedSend open_send(const std::vector<std::string>& datagrams) {
  Session session(test_key());
  FragmentReassembly reassembly;
  OpenedSend opened;
  for (const std::string& datagram : datagrams) {
    auto packet = session.decrypt(datagram);
    // A datagram that does not decrypt is skipped without any record.
    if (!packet) continue;
    opened.fragment_ids.push_back(fragment_id_of(packet->payload));
    if (auto instruction = reassembly.add(packet->payload)) opened.instruction = instruction;
    // The packet is moved only after its payload has been read and reassembled.
    opened.packets.push_back(std::move(*packet));
  }
  return opened;
}

// Datagrams of a client instruction.
struct ClientSend {
  std::uint64_t seq = 0;
  std::uint64_t id = 1;
  std::uint16_t timestamp = 0;
  std::uint16_t timestamp_reply = kNoTimestamp;
  // Which direction the datagrams are sealed for is up to the caller.
  Direction direction = Direction::FromClient;
};

inline std::vector<std::string> client_datagrams(const Instruction& instruction,
                                                 const ClientSend& send = {}) {
  Session session(test_key());
  std::vector<std::string> datagrams;
  std::uint64_t seq = send.seq;
  for (const Fragment& fragment :
       split_into_fragments(send.id, kFragmentSize, compress_once(instruction.encode_to_vec()))) {
    std::string plaintext;
    // A four-byte header comes first: the timestamp, then the reply, each big-endian, so 0x1234
    // becomes the bytes 12 34.
    plaintext.push_back(static_cast<char>(send.timestamp >> 8));
    plaintext.push_back(static_cast<char>(send.timestamp & 0xFF));
    plaintext.push_back(static_cast<char>(send.timestamp_reply >> 8));
    plaintext.push_back(static_cast<char>(send.timestamp_reply & 0xFF));
    fragment.append_wire_form(plaintext);
    // Each fragment takes its own sequence number, counting up from send.seq.
    datagrams.push_back(session.encrypt(send.direction, seq++, plaintext));
  }
  return datagrams;
}

inline Instruction client_instruction(std::optional<std::uint64_t> old_num,
                                      std::optional<std::uint64_t> new_num,
                                      std::optional<std::uint64_t> ack_num,
                                      std::optional<std::string> diff = std::nullopt) {
  Instruction instruction;
  instruction.protocol_version = kProtocolVersion;
  instruction.old_num = old_num;
  instruction.new_num = new_num;
  instruction.ack_num = ack_num;
  // throwaway_num always equals old_num here; TestClient requires the same of the server's
  // instructions.
  instruction.throwaway_num = old_num;
  instruction.diff = std::move(diff);
  return instruction;
}

// Sends client instructions to a transport with rising sequence numbers and ids.
struct ScriptedClient {
  std::uint64_t seq = 0;
  std::uint64_t id = 0;

  std::expected<TransportOutput, DecryptError> send(FakeTransport& transport,
                                                    const Instruction& instruction,
                                                    std::uint64_t now, std::uint16_t timestamp = 0,
                                                    std::uint16_t timestamp_reply = kNoTimestamp) {
    const auto datagrams =
        client_datagrams(instruction, ClientSend{seq, ++id, timestamp, timestamp_reply});
    // seq moves past every datagram just built, so sequence numbers never repeat across sends.
    seq += datagrams.size();
    // Only the result of the last datagram is returned; with no datagrams it stays an empty
    // TransportOutput.
    std::expected<TransportOutput, DecryptError> output = TransportOutput{};
    for (const std::string& datagram : datagrams) output = transport.recv(datagram, now);
    return output;
  }
  // A datagram that carries no instruction of its own: an acknowledgement only.
  std::expected<TransportOutput, DecryptError> ack(FakeTransport& transport, std::uint64_t ack_num,
                                                   std::uint64_t now) {
    // No old or new number and no diff: only ack_num is set.
    return send(transport, client_instruction(std::nullopt, std::nullopt, ack_num), now);
  }
};

// The client end of the protocol, as simple as it can be while still correct:
// it keeps the server states it received by number, checks that every diff
// starts from the state the instruction names, acknowledges what it holds, and
// sends its own states (typed keys) until the server acknowledges them.
class TestClient {
 public:
  // How often the client resends an unacknowledged state of its own.
  static constexpr std::uint64_t kResendInterval = 50;

  // State 0 is "0.0", the text a default FakeState writes, so the first diff "0.0>1.0|" finds its
  // base.
  TestClient() : session_(test_key()) { server_states_[0] = "0.0"; }

  void type(std::string keys) {
    inputs_.push_back(std::move(keys));
    // own_num_ counts the inputs; own state n is the first n of them.
    ++own_num_;
  }
  void begin_shutdown() { shutting_down_ = true; }

  void receive(std::string_view datagram, std::uint64_t now) {
    auto packet = session_.decrypt(datagram);
    // fault returns void, so each of these records the fault and leaves.
    if (!packet) return fault("server datagram does not open");
    if (packet->direction != Direction::FromServer) return fault("wrong direction");
    // The arrival time is saved with the packet's timestamp so that the next poll can reply to it.
    saved_ = SavedTimestamp{packet->timestamp, now};
    const std::optional<Instruction> instruction = reassembly_.add(packet->payload);
    if (!instruction) return;
    apply(*instruction);
  }

  std::vector<std::string> poll(std::uint64_t now) {
    const std::uint64_t since = now - last_send_;
    // While shutting down, the pending state is the shutdown itself, pending until the server
    // acknowledges kShutdownNum.
    const bool own_pending = shutting_down_ ? !server_acked_shutdown_ : own_num_ > own_acked_;
    // A send is due when an acknowledgement is owed, when an own state is pending and 50 ms have
    // passed, or when the keep-alive interval has passed.
    const bool due = ack_due_ || (own_pending && since >= kResendInterval) ||
                     since >= kKeepAliveInterval;
    if (!due) return {};
    std::string diff;
    // The diff is every input not yet acknowledged: inputs "a", "b", "c" with own_acked_ 1 give
    // "bc".
    for (std::uint64_t n = own_acked_; n < own_num_; ++n) diff += inputs_[n];
    // old is the acknowledged own state, new the latest or kShutdownNum, and ack the newest server
    // state held.
    Instruction instruction = client_instruction(
        own_acked_, shutting_down_ ? kShutdownNum : own_num_, server_num_,
        diff.empty() ? std::nullopt : std::optional<std::string>(diff));
    ack_due_ = false;
    last_send_ = now;
    return client_datagrams(instruction,
                            ClientSend{next_seq_++, ++next_id_, wire_timestamp(now),
                                       timestamp_reply_at(saved_, now)});
  }

  std::uint64_t server_num() const { return server_num_; }
  // "generation.echo" of the newest server state held.
  std::string server_state() const {
    // After a shutdown server_num_ is kShutdownNum, which has no entry, so this returns "".
    const auto found = server_states_.find(server_num_);
    return found == server_states_.end() ? "" : found->second;
  }
  std::uint64_t newest_throwaway() const { return newest_throwaway_; }
  bool saw_server_shutdown() const { return saw_server_shutdown_; }
  bool server_acked_shutdown() const { return server_acked_shutdown_; }
  std::string typed() const {
    std::string all;
    for (const auto& keys : inputs_) all += keys;
    return all;
  }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  void fault(std::string what) { faults_.push_back(std::move(what)); }

  void apply(const Instruction& instruction) {
    if (instruction.ack_num) {
      // An acknowledgement of kShutdownNum counts only once this client has begun its own
      // shutdown.
      if (*instruction.ack_num == kShutdownNum && shutting_down_) server_acked_shutdown_ = true;
      if (*instruction.ack_num != kShutdownNum) {
        if (*instruction.ack_num > own_num_) fault("acknowledgement of a state never sent");
        // own_acked_ only rises, so a late, older acknowledgement changes nothing.
        if (*instruction.ack_num > own_acked_) own_acked_ = *instruction.ack_num;
      }
    }
    // Acknowledgements are taken above, before this check, so they apply even to an instruction
    // that then counts as a fault.
    if (!instruction.new_num || !instruction.old_num || !instruction.throwaway_num) {
      return fault("server instruction without its numbers");
    }
    if (*instruction.throwaway_num != *instruction.old_num) fault("throwaway_num != old_num");
    newest_throwaway_ = std::max(newest_throwaway_, *instruction.throwaway_num);
    const std::uint64_t new_num = *instruction.new_num;
    if (new_num == kShutdownNum) {
      saw_server_shutdown_ = true;
      server_num_ = kShutdownNum;
      ack_due_ = true;
      return;
    }
    // An older state than the one held is dropped without an acknowledgement.
    if (new_num < server_num_) return;
    ack_due_ = true;  // also for a resend, whose first acknowledgement may be lost
    // The same number again is a resend: acknowledged, not applied.
    if (new_num == server_num_) return;
    const auto base = server_states_.find(*instruction.old_num);
    if (base == server_states_.end()) return fault("diff from a state the client never held");
    const std::string diff = instruction.diff.value_or("");
    // The new state's name lies between the first '>' and the first '|': "1.0>2.0|..." stores
    // "2.0" under new_num.
    const std::size_t arrow = diff.find('>');
    const std::size_t bar = diff.find('|');
    if (arrow == std::string::npos || bar == std::string::npos) return fault("unreadable diff");
    // A mismatch is recorded but the new state is still stored.
    if (diff.substr(0, arrow) != base->second) fault("diff does not start from old_num's state");
    server_states_[new_num] = diff.substr(arrow + 1, bar - arrow - 1);
    server_num_ = new_num;
  }

  Session session_;
  FragmentReassembly reassembly_;
  // Server state number to its "generation.echo" text.
  std::map<std::uint64_t, std::string> server_states_;
  std::uint64_t server_num_ = 0;
  std::uint64_t newest_throwaway_ = 0;
  std::vector<std::string> inputs_;
  std::uint64_t own_num_ = 0;
  // The highest own state the server has acknowledged.
  std::uint64_t own_acked_ = 0;
  std::optional<SavedTimestamp> saved_;
  std::uint64_t next_seq_ = 0;
  std::uint64_t next_id_ = 0;
  // Starts at 0, so an own state typed early waits until 50 ms of the clock have passed.
  std::uint64_t last_send_ = 0;
  bool ack_due_ = false;
  bool shutting_down_ = false;
  bool saw_server_shutdown_ = false;
  bool server_acked_shutdown_ = false;
  std::vector<std::string> faults_;
};

// Two endpoints joined by a seeded lossy network: every datagram is lost,
// duplicated or delayed by its own draw, so arrivals reorder.
class SimulatedNetwork {
 public:
  enum class End { Server, Client };

  struct Conditions {
    double loss = 0;
    double duplication = 0;
    std::uint64_t min_delay = 0;
    std::uint64_t max_delay = 0;
  };

  SimulatedNetwork(std::uint64_t seed, Conditions conditions)
      : random_(seed), conditions_(conditions) {}

  // The next count datagrams for that end are lost, whatever the conditions.
  void drop_next(End to, int count) { (to == End::Server ? drop_to_server_ : drop_to_client_) = count; }

  void send(End to, const std::vector<std::string>& datagrams, std::uint64_t now) {
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<std::uint64_t> delay(conditions_.min_delay,
                                                       conditions_.max_delay);
    for (const std::string& datagram : datagrams) {
      // Forced drops are taken before any random draw and use none.
      int& drops = to == End::Server ? drop_to_server_ : drop_to_client_;
      if (drops > 0) {
        --drops;
        continue;
      }
      // Duplication is drawn once per datagram; each copy then draws its own loss and delay, so
      // copies can arrive apart and out of order.
      const int copies = chance(random_) < conditions_.duplication ? 2 : 1;
      for (int i = 0; i < copies; ++i) {
        if (chance(random_) < conditions_.loss) continue;
        // order_ breaks ties, so datagrams due at the same millisecond come out in the order they
        // were sent.
        in_flight_.emplace(Key{now + delay(random_), order_++}, Flight{to, datagram});
      }
    }
  }

  // The datagrams for one end that have arrived by now, in arrival order.
  std::vector<std::string> deliver(End to, std::uint64_t now) {
    std::vector<std::string> arrived;
    // The map is sorted by arrival time, so the scan stops at the first entry not yet due; entries
    // for the other end are passed over and kept.
    for (auto it = in_flight_.begin(); it != in_flight_.end() && it->first.at <= now;) {
      if (it->second.to == to) {
        arrived.push_back(std::move(it->second.datagram));
        it = in_flight_.erase(it);
      } else {
        ++it;
      }
    }
    return arrived;
  }

 private:
  struct Key {
    std::uint64_t at;
    std::uint64_t order;
    // The defaulted comparison orders by at, then by order.
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Flight {
    End to;
    std::string datagram;
  };

  // Seeded from the constructor, so the same seed and the same calls give the same losses, copies
  // and delays.
  std::mt19937_64 random_;
  Conditions conditions_;
  std::map<Key, Flight> in_flight_;
  std::uint64_t order_ = 0;
  int drop_to_server_ = 0;
  int drop_to_client_ = 0;
};

}  // namespace quenlar::testing
