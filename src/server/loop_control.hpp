#pragma once
// The session's control socket as the session loop serves it: the server
// itself, the facts the session tells about itself, and where the loop
// reports the client's presence (for the login record).

#include <functional>
#include <optional>
#include <string>

#include "src/control/control_server.hpp"
#include "src/server/session_facts.hpp"

namespace quenlar {

struct LoopControl {
  ControlServer* server = nullptr;  // none: the session serves without a socket
  SessionFacts facts;
  // Called whenever the client's presence changes: its address while it is
  // attached, nothing while the session is detached.
  std::function<void(const std::optional<std::string>& client)> presence_changed;
};

}  // namespace quenlar
