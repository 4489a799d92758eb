#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vivo-core/tests/transport_harness.hpp"

namespace quenlar {
namespace {

using testing::FakeState;
using testing::FakeTransport;
using testing::SimulatedNetwork;
using testing::TestClient;
using testing::test_key;
using End = SimulatedNetwork::End;

// The server side as the session loop drives it, the test client, and the
// network between them, advanced one millisecond at a time.
class Link {
 public:
  Link(std::uint64_t seed, SimulatedNetwork::Conditions conditions)
      : server_(Session(test_key())), network_(seed, conditions) {
    server_.ensure_codecs();
    server_.set_server_pacing(true);
    server_.set_min_delay(0);
  }

  void step() {
    for (const std::string& datagram : network_.deliver(End::Server, now_)) {
      const auto output = server_.recv(datagram, now_);
      if (!output) continue;
      remote_diffs_ += output->remote_diff;
      if (output->peer_shutdown && !peer_shutdown_) {
        peer_shutdown_ = true;
        // The loop acknowledges the client's shutdown with three sends.
        for (int i = 0; i < 3; ++i) send_to_client(server_.make_datagrams(now_ + 50 * i));
      }
    }
    for (const std::string& datagram : network_.deliver(End::Client, now_)) {
      client_.receive(datagram, now_);
    }
    send_to_client(server_.poll_send(now_).datagrams);
    network_.send(End::Server, client_.poll(now_), now_);
    ++now_;
  }

  template <class Done>
  bool run_until(Done done, std::uint64_t limit_ms) {
    for (const std::uint64_t end = now_ + limit_ms; now_ < end; step()) {
      if (done()) return true;
    }
    return done();
  }

  void run_for(std::uint64_t ms) {
    run_until([] { return false; }, ms);
  }

  // A new frame, held back while 64 states are unacknowledged like the loop does.
  void new_frame(std::size_t bulk) {
    if (server_.unacknowledged_count() >= 64) return;
    server_.set_current_state(FakeState(++generation_, 0, bulk));
  }

  // The shutdown exchange: the current state every 100 ms until acknowledged.
  bool server_shutdown(std::uint64_t limit_ms) {
    server_.begin_shutdown();
    return run_until(
        [&] {
          if (server_.assumed_num() == kShutdownNum) return true;
          if (now_ % 100 == 0) send_to_client(server_.make_datagrams(now_));
          return false;
        },
        limit_ms);
  }

  bool converged() const {
    return client_.server_state() == std::to_string(generation_) + ".0" &&
           server_.unacknowledged_count() == 0 && remote_diffs_ == client_.typed();
  }

  std::uint64_t now() const { return now_; }
  FakeTransport& server() { return server_; }
  TestClient& client() { return client_; }
  SimulatedNetwork& network() { return network_; }
  const std::vector<std::uint64_t>& server_send_times() const { return send_times_; }
  bool peer_shutdown() const { return peer_shutdown_; }

 private:
  void send_to_client(const std::vector<std::string>& datagrams) {
    if (datagrams.empty()) return;
    send_times_.push_back(now_);
    network_.send(End::Client, datagrams, now_);
  }

  FakeTransport server_;
  TestClient client_;
  SimulatedNetwork network_;
  std::uint64_t now_ = 0;
  std::uint64_t generation_ = 0;
  std::string remote_diffs_;
  std::vector<std::uint64_t> send_times_;
  bool peer_shutdown_ = false;
};

struct NetworkCase {
  const char* name;
  std::uint64_t seed;
  SimulatedNetwork::Conditions conditions;
  std::uint64_t convergence_bound_ms;
  // A lost send is retransmitted after the time-out (at most 1000 ms), well
  // before the next keep-alive would repair it.
  std::uint64_t recovery_bound_ms;
};

const NetworkCase kNetworks[] = {
    {"clean", 1, {0, 0, 5, 5}, 100, 200},
    {"lossy", 2, {0.2, 0.1, 10, 120}, 2000, 2500},
    {"lossy, other seed", 3, {0.2, 0.1, 10, 120}, 2000, 2500},
    {"bad", 4, {0.4, 0.25, 0, 400}, 4000, 2900},
};

// Eight seconds of busy output and typing, then quiet.
void busy_phase(Link& link) {
  for (int ms = 0; ms < 8000; ++ms) {
    if (ms % 16 == 0) link.new_frame(ms % 800 == 0 ? 4000 : 0);  // now and then several fragments
    if (ms % 150 == 0) link.client().type("k" + std::to_string(ms) + ";");
    link.step();
  }
}

TEST(TransportConvergence, ClientReachesTheNewestStateAndIdlesOnKeepAlives) {
  for (const NetworkCase& network : kNetworks) {
    SCOPED_TRACE(network.name);
    Link link(network.seed, network.conditions);
    busy_phase(link);
    ASSERT_TRUE(link.run_until([&] { return link.converged(); }, network.convergence_bound_ms))
        << "not converged after " << network.convergence_bound_ms << " ms";
    EXPECT_TRUE(link.client().faults().empty()) << link.client().faults().front();
    EXPECT_GT(link.server().newest_sent_num(), 50u);

    // Idle: let the last acknowledgements settle, then only keep-alives, 3 s apart.
    link.run_for(1000);
    const std::size_t first_idle = link.server_send_times().size();
    link.run_for(12500);
    const auto& times = link.server_send_times();
    ASSERT_GE(times.size() - first_idle, 4u);
    for (std::size_t i = first_idle; i < times.size(); ++i) {
      EXPECT_EQ(times[i] - times[i - 1], kKeepAliveInterval) << "send " << i;
    }
    // Acknowledgements have trimmed the sent states: every send now starts
    // from the newest state.
    EXPECT_EQ(link.client().newest_throwaway(), link.server().newest_sent_num());
    EXPECT_TRUE(link.converged());

    // One more frame whose send is lost.
    link.network().drop_next(End::Client, 1);
    link.new_frame(0);
    EXPECT_TRUE(link.run_until([&] { return link.converged(); }, network.recovery_bound_ms))
        << "not recovered after " << network.recovery_bound_ms << " ms";
  }
}

TEST(TransportConvergence, ShutdownCompletesFromEitherSide) {
  for (const NetworkCase& network : kNetworks) {
    SCOPED_TRACE(network.name);
    {
      Link link(network.seed, network.conditions);
      busy_phase(link);
      EXPECT_TRUE(link.server_shutdown(3000)) << "the client never acknowledged the shutdown";
      EXPECT_TRUE(link.client().saw_server_shutdown());
    }
    {
      Link link(network.seed + 100, network.conditions);
      busy_phase(link);
      link.client().begin_shutdown();
      EXPECT_TRUE(link.run_until(
          [&] { return link.peer_shutdown() && link.client().server_acked_shutdown(); }, 10000));
      EXPECT_EQ(link.server().remote_num(), kShutdownNum);
    }
  }
}

}  // namespace
}  // namespace quenlar
