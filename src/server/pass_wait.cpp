/*
 * Takes the smallest of one second and each pending deadline's distance from now.
 */
#include "src/server/pass_wait.hpp"

#include <algorithm>

namespace quenlar {

std::uint64_t pass_wait_ms(const WaitInputs& in) {
  std::uint64_t wait = kMaxWaitMs;
  if (in.next_send_time) {
    const std::uint64_t elapsed = elapsed_ms(in.epoch, in.now);
    // The next send is counted in the transport's milliseconds from epoch. A send due at 500 with
    // 480 elapsed gives a 20 ms wait, and a send already past gives 0.
    wait = std::min(wait, *in.next_send_time > elapsed ? *in.next_send_time - elapsed : 0);
  }
  if (const auto frame = frame_deadline(in.dirty, in.backlog, in.pacing, in.last_frame)) {
    wait = std::min(wait, ms_until(in.now, *frame));
  }
  if (in.replay_deadline) wait = std::min(wait, ms_until(in.now, *in.replay_deadline));
  if (in.echo_deadline) wait = std::min(wait, ms_until(in.now, *in.echo_deadline));
  if (in.control_deadline) wait = std::min(wait, ms_until(in.now, *in.control_deadline));
  return wait;
}

}  // namespace quenlar
