#pragma once
// The body of a reader thread: one pipe of the session process, line by line.

#include <string>

#include "src/common/unique_handle.hpp"
#include "src/detach/child_output.hpp"

namespace quenlar {

using WrapLine = ChildOutput (*)(std::string line);

// Sends one message per line (the bytes up to and including a line feed, or
// the last bytes before end of file), then ChildOutput::finished(). Stops at
// end of file, at a read error, or when the receiver is gone.
void forward_child_lines(const ChildOutputQueue::Sender& sender, UniqueHandle pipe,
                         WrapLine wrap);

}  // namespace quenlar
