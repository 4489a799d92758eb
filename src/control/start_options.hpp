#pragma once
// The options that shape a session only when it starts (-p, -b/-i/-s, -c,
// -l and a command after --): what a session was started with, and the note
// `attach` gives when it asked for others.

#include <optional>
#include <string>

#include "src/control/session_report.hpp"
#include "src/main/environment.hpp"
#include "src/main/options.hpp"

namespace quenlar {

// The start options of a command line; -s takes the local address of
// SSH_CONNECTION as -s does at a start, the -b value when there is none.
StartOptions start_options_of(const Options& options, const EnvReader& env = read_process_env);

// "session 1234 was started with other -c and -l; they apply only to a new
// session", or nothing when the session's options are the ones asked for.
std::optional<std::string> differing_options_note(const AttachGrant& grant,
                                                  const StartOptions& asked);

}  // namespace quenlar
