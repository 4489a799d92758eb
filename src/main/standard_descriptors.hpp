#pragma once
// The standard descriptors 0, 1 and 2 as the process finds them at start.
// A closed one would be taken by the first descriptor the process makes (the
// UDP socket, say): the announcement would go into the socket and the session
// would serve a key nobody can learn.

#include "src/common/error.hpp"

namespace quenlar {

struct StandardDescriptors {
  bool input = true;
  bool output = true;
  bool error = true;
};

// Which of 0 to 2 are open. Called before the process makes any descriptor.
StandardDescriptors look_at_standard_descriptors();

// Opens the null device on each of 0 and 2 that was closed, so that no later
// descriptor takes its number. 1 is left alone: with standard output closed
// there is nowhere to announce, and the run ends.
Result<void> fill_closed_standard_descriptors(const StandardDescriptors& found);

// Why a run with standard output closed ends before it starts.
Error closed_output_error();

}  // namespace quenlar
