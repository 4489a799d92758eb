#pragma once
// Runs byte streams through the independent terminal emulator (replay.js on
// Node) and returns what its screen holds, one result per case.

#include <string>
#include <string_view>
#include <vector>

#include "tests/xterm/json_value.hpp"

namespace quenlar::xterm {

struct OracleCase {
  int cols = 80;
  int rows = 24;
  std::vector<std::string> chunks;  // written to the emulator in order
};

// Standard base64 with "=" padding, the form the replay scripts read chunks in.
std::string padded_base64(std::string_view bytes);

// Installs the pinned package (with the replay scripts) into the work folder
// when it is missing. Empty on success, else why the oracle cannot run.
std::string prepare_oracle();

// The folder prepare_oracle installs into.
std::string oracle_work_dir();

// Replays the cases; `results` is the JSON array of their screens. Empty on
// success, else the failure.
std::string run_oracle(const std::vector<OracleCase>& cases, Json& results);

}  // namespace quenlar::xterm
