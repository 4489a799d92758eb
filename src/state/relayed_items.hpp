#pragma once
// What the shell asked to pass on to the client, appended after the screen
// part of an update in a fixed order: title, bell, clipboard write, OSC 9 and
// OSC 777 notifications, new OSC 133 marks, working directory, progress and
// the status list.

#include <string>

namespace quenlar {

class State;

// `incremental`: old is a state the client holds (not a fresh start);
// `title_forced`: a full redraw, after which a non-empty title is sent again.
void append_relayed_items(std::string& out, const State& now, const State& old, bool incremental,
                          bool title_forced);

}  // namespace quenlar
