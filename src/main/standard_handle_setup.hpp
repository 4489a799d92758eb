#pragma once
// The standard input, output and error as the process finds them at start,
// and as a detached session process lets them go once it has announced.
//
// On POSIX a closed one of descriptors 0 to 2 would be taken by the first
// descriptor the process makes (the UDP socket, say): the announcement would
// go into the socket and the session would serve a key nobody can learn.

#include <optional>

#include "src/common/error.hpp"
#include "src/common/unique_handle.hpp"

namespace quenlar {

struct OpenStandardHandles {
  bool input = true;
  bool output = true;
  bool error = true;
};

// Which of the three are open. Called before the process makes any handle.
OpenStandardHandles look_at_standard_handles();

// On POSIX, opens the null device on each of 0 and 2 that was closed, so
// that no later descriptor takes its number. Standard output is left alone:
// with it closed there is nowhere to announce, and the run ends.
Result<void> fill_closed_standard_handles(const OpenStandardHandles& found);

// Why a run with standard output closed ends before it starts.
Error closed_output_error();

// Lets the three go for good: on POSIX standard input and output, and
// standard error too unless a kept one (-v) takes its place, are pointed at
// the null device, with dup2 instead of close, so later descriptors never
// take the numbers 0 to 2.
Result<void> release_standard_handles(std::optional<UniqueHandle> kept_stderr);

}  // namespace quenlar
