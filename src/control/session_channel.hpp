#pragma once
// The session's control channel on POSIX: its control socket, served from
// inside the loop with answers from the session's own state, and the login
// record of the shell's terminal, whose host text follows the client.

#include <optional>
#include <span>
#include <string>

#include "src/control/control_listener.hpp"
#include "src/control/control_server.hpp"
#include "src/control/login_record.hpp"
#include "src/control/session_facts.hpp"
#include "src/control/session_report.hpp"
#include "src/server/session_control.hpp"

namespace quenlar {

class ControlChannel final : public SessionControl {
 public:
  // Without a listener the session cannot be reached, but still keeps its
  // login record.
  ControlChannel(std::optional<ControlListener> listener, StartOptions options)
      : listener_(std::move(listener)) {
    facts_.options = std::move(options);
  }

  void begin(const SessionStart& start) override;
  bool listening() const override { return listener_.has_value() || server_.has_value(); }

  std::span<const NativeHandle> wait_handles() const override;
  std::optional<Instant> next_deadline() const override;
  ControlOutcome serve(const SessionMoment& moment) override;
  void expire(Instant now) override;

  void shell_started(UniqueHandle terminal) override;
  void presence_changed(const std::optional<std::string>& client) override;

 private:
  std::optional<ControlListener> listener_;  // until begin hands it to the server
  std::optional<ControlServer> server_;
  SessionFacts facts_;
  const DebugLog* log_ = nullptr;
  // The client as the login record shows it: its address while attached,
  // none while detached.
  std::optional<std::string> login_client_;
  // The shell's terminal as a login, while the shell runs and the helper
  // could write it.
  std::optional<LoginRecord> login_record_;
};

}  // namespace quenlar
