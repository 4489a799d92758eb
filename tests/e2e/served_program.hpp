#pragma once
// What a test that runs on both programs needs to know of the one it drives:
// how that server is started, and which commands its shell understands. The
// Linux program runs /bin/sh; quenlar.exe runs under wine with the test
// console program as its shell (tests/e2e_windows/). Both shells answer
// `echo TEXT` with TEXT on a row of its own.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/session_server.hpp"

namespace quenlar::e2e {

struct ServedProgram {
  // Names the program in test names: letters and digits only.
  std::string name;
  // Serves one session in the foreground on a free loopback port, running
  // the command with the environment changed so, and reads the announcement.
  std::function<RunningServer(const std::vector<std::string>& command, EnvChanges env)> start;
  // A shell that reads lines and runs `echo TEXT`.
  std::vector<std::string> shell;
  // A command that ends by itself, with status 0, soon after it starts.
  std::vector<std::string> brief_command;
};

// A case's parameter as GoogleTest prints it: the program's name.
inline void PrintTo(const ServedProgram& program, std::ostream* out) { *out << program.name; }

// Names an instantiation's cases by the program.
inline std::string served_program_name(const ::testing::TestParamInfo<ServedProgram>& info) {
  return info.param.name;
}

}  // namespace quenlar::e2e
