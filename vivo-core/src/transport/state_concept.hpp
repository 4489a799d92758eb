#pragma once
// What the transport needs of the state it keeps in step with the client.

#include <concepts>
#include <cstdint>
#include <string>

namespace quenlar {

// A state is a cheap-to-copy, immutable snapshot. The transport makes the
// first one with S::initial(), asks new_state.diff_from(old_state) for the
// encoded message that turns old into new (empty when there is nothing to say),
// and tells states apart by their generation and echo number alone.
//
// added_bytes() is the memory a state holds that no state made before it
// holds, so that what a slow client keeps in the queue can be weighed. Copies
// of a state that differ only in their echo number share what the original
// holds and report its figure; the transport counts a run of states of one
// generation once.
template <class S>
concept TransportState = std::copyable<S> && requires(const S& state, const S& old) {
  { S::initial() } -> std::same_as<S>;
  { state.diff_from(old) } -> std::same_as<std::string>;
  { state.generation() } -> std::same_as<std::uint64_t>;
  { state.echo_num() } -> std::same_as<std::uint64_t>;
  { state.added_bytes() } -> std::same_as<std::uint64_t>;
};

// Two states are the same when their generation and echo number are equal;
// nothing else is compared.
template <TransportState S>
bool same_state(const S& a, const S& b) {
  return a.generation() == b.generation() && a.echo_num() == b.echo_num();
}

}  // namespace quenlar
