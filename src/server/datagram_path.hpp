#pragma once
// What the loop does with each received datagram: the freshness check and
// roaming, the hand-over to the transport, the acknowledgement of the
// client's shutdown, resync detection, the client's input, and the immediate
// send after the client's address moved.

#include <concepts>
#include <cstdint>
#include <string_view>

#include "src/server/send_datagrams.hpp"
#include "src/server/session_io.hpp"
#include "vivo-core/src/transport/transport.hpp"
#include "vivo-core/src/wire/instruction.hpp"

namespace quenlar {

// A rise of the client's state number by at least this much in one receipt
// marks a client that starts over with a new numbering (attached anew, or
// back after it was force-closed).
inline constexpr std::uint64_t kResyncJump = 65536;
// The client's shutdown is acknowledged this many times, this far apart.
inline constexpr int kShutdownAcks = 3;
inline constexpr Micros kShutdownAckSpacing = millis(50);

constexpr bool is_resync(std::uint64_t remote_num_before, std::uint64_t remote_num_after) {
  return remote_num_after != kShutdownNum && remote_num_after >= remote_num_before &&
         remote_num_after - remote_num_before >= kResyncJump;
}

// One datagram as the transport took it.
struct Receipt {
  bool fresh = false;
  bool moved = false;  // the client's address changed to the sender's
  std::uint64_t remote_num_before = 0;
  TransportOutput output;
  bool resync = false;
};

enum class PathOutcome : std::uint8_t {
  PassEnds,        // the transport rejected the datagram: only the time-out tests follow
  Continue,        // on to the follow-up steps of the pass
  ClientShutdown,  // the client's shutdown was acknowledged: the session ends
  SessionEnded,    // the client-input step ended the session itself
};

// What the loop does at the steps that need its terminal and shell.
template <class H>
concept DatagramHooks = requires(H& hooks, const Receipt& receipt, std::uint64_t assumed) {
  hooks.kill_shell();
  // After every receipt, with the transport's assumed number: a replay the
  // client has acknowledged ends here.
  hooks.after_receipt(assumed);
  // A resync was detected: the next diff is a full redraw.
  hooks.resync();
  // The client-input step; false when it ended the session.
  { hooks.client_input(receipt) } -> std::same_as<bool>;
};

// Sends the current state three times, 50 ms apart, then ends the shell.
template <TransportState S, class KillShell>
void acknowledge_client_shutdown(SessionIo& io, const ClientLink& link, Transport<S>& transport,
                                 KillShell&& kill_shell) {
  for (int i = 0; i < kShutdownAcks; ++i) {
    send_datagrams(io.socket, transport.make_datagrams(io.transport_now()), link.remote);
    io.clock.pause(kShutdownAckSpacing);
  }
  kill_shell();
}

template <TransportState S, DatagramHooks Hooks>
PathOutcome datagram_path(SessionIo& io, ClientLink& link, Transport<S>& transport,
                          std::string_view datagram, const PeerAddress& source, Hooks& hooks) {
  Receipt receipt;
  receipt.fresh = accept_datagram(link.freshness, datagram);
  if (receipt.fresh) {
    link.last_fresh = io.clock.now();
    if (!link.remote || !(*link.remote == source)) {
      link.remote = source;
      receipt.moved = true;
    }
  }
  receipt.remote_num_before = transport.remote_num();
  auto output = transport.recv(datagram, io.transport_now());
  if (!output) return PathOutcome::PassEnds;
  receipt.output = std::move(*output);

  if (io.log.enabled()) {
    io.log.write(recv_log_line(RecvLogFields{
        datagram.size(), source.to_text(), receipt.fresh, receipt.output.remote_diff.size(),
        transport.remote_num(), transport.assumed_num(), transport.newest_sent_num(),
        receipt.output.peer_shutdown}));
  }
  if (receipt.output.peer_shutdown) {
    acknowledge_client_shutdown(io, link, transport, [&] { hooks.kill_shell(); });
    return PathOutcome::ClientShutdown;
  }
  hooks.after_receipt(transport.assumed_num());
  const bool first_after_attach =
      link.attached_anew && transport.remote_num() != receipt.remote_num_before;
  if (first_after_attach || is_resync(receipt.remote_num_before, transport.remote_num())) {
    link.attached_anew = false;
    receipt.resync = true;
    hooks.resync();
  }
  if (!hooks.client_input(receipt)) return PathOutcome::SessionEnded;
  if (receipt.moved) {
    send_datagrams(io.socket, transport.make_datagrams(io.transport_now()), link.remote);
  }
  return PathOutcome::Continue;
}

}  // namespace quenlar
