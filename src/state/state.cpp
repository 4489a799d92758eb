#include "src/state/state.hpp"

#include "vivo-core/src/transport/state_concept.hpp"

namespace quenlar {

namespace {

// The size both ends assume before the client has sent one.
constexpr std::int32_t kInitialCols = 80;
constexpr std::int32_t kInitialRows = 24;

}  // namespace

static_assert(TransportState<State>, "the transport keeps States in step");

State State::initial() {
  State s(0, 0);
  s.screen = std::make_shared<const Screen>(kInitialCols, kInitialRows);
  s.osc133_log = std::make_shared<const Osc133Log>();
  return s;
}

State State::with_echo_num(std::uint64_t echo_num) const {
  State copy = *this;
  copy.echo_num_ = echo_num;
  return copy;
}

}  // namespace quenlar
