/*
 * Serves a session's control socket and keeps the login record of its shell's terminal. begin
 * hands the listener to a ControlServer and fixes the session's facts. Until then there is no
 * server, so wait_handles, next_deadline, serve and expire do nothing. Each serve builds a fresh
 * Answers over facts_ and the caller's moment and returns the ControlOutcome it gathered. The
 * login-record calls share log_ and login_client_; their failures are only logged when the log is
 * on, and the session goes on.
 */
#include "src/control/session_channel.hpp"

#include <unistd.h>

#include <ctime>
#include <tuple>

#include "src/main/session_key.hpp"

namespace quenlar {
namespace {

// The control socket's requests, answered from the session's moment; what a
// delivered reply promised is carried out once the serving is over.
struct Answers final : ControlResponder {
  // Answers holds references to facts_ and to the moment, so it lives only inside one serve call.
  const SessionFacts& facts;
  const SessionMoment& moment;
  ControlOutcome outcome;
  // The key from the latest attach answer, kept aside until that reply is delivered.
  std::optional<std::string> offered_key;

  Answers(const SessionFacts& session, const SessionMoment& now) : facts(session), moment(now) {}
  ControlReply answer(const ControlRequest& request) override {
    switch (request.verb) {
      case ControlVerb::Info:
        return info_reply(session_info(facts, moment.link, moment.size.cols, moment.size.rows,
                                       moment.clock.now(), std::time(nullptr)));
      case ControlVerb::Attach: {
        auto key = make_session_key();
        // When no key can be made, the client gets an error reply with the reason "key" and
        // nothing is kept.
        if (!key) return error_reply("key", facts.pid);
        offered_key = *key;
        // The grant's version is left empty because attach_reply writes the running version into
        // the reply itself.
        return attach_reply(
            AttachGrant{facts.pid, {}, facts.address, facts.port, std::move(*key), facts.options});
      }
      case ControlVerb::Kill:
        return plain_reply(facts.pid);
    }
    return error_reply("request", facts.pid);
  }
  // Only a delivered reply changes the session: an attach's key becomes the new key, or a kill
  // sets the end, so an answer that never reaches the client has no effect.
  void delivered(const ControlRequest& request) override {
    if (request.verb == ControlVerb::Attach) outcome.new_key = std::move(offered_key);
    if (request.verb == ControlVerb::Kill) outcome.end = true;
  }
};

}  // namespace

void ControlChannel::begin(const SessionStart& start) {
  log_ = &start.log;
  if (listener_) {
    // The server is made with this process's uid and pid; listening() stays true because server_
    // takes over from listener_.
    server_.emplace(std::move(*listener_), ::getuid(), ::getpid());
    listener_.reset();
  }
  facts_.pid = ::getpid();
  // When the socket's address cannot be read, address and port keep their empty and zero defaults.
  if (auto bound = bound_address(start.socket)) std::tie(facts_.address, facts_.port) = *bound;
  facts_.command = command_text(start.command, start.env);
  facts_.started = static_cast<std::int64_t>(std::time(nullptr));
}

std::span<const NativeHandle> ControlChannel::wait_handles() const {
  return server_ ? server_->wait_handles() : std::span<const NativeHandle>();
}

std::optional<Instant> ControlChannel::next_deadline() const {
  return server_ ? server_->next_deadline() : std::nullopt;
}

ControlOutcome ControlChannel::serve(const SessionMoment& moment) {
  // Without a server the outcome is empty: no new key and no end.
  if (!server_) return {};
  Answers answers(facts_, moment);
  server_->serve(moment.clock.now(), answers);
  return std::move(answers.outcome);
}

void ControlChannel::expire(Instant now) {
  if (server_) server_->expire(now);
}

void ControlChannel::shell_started(UniqueHandle terminal) {
  // The host text is built from login_client_, so a client stored earlier by presence_changed is
  // in the record from the start.
  auto record = LoginRecord::create(std::move(terminal), login_host_text(::getpid(), login_client_));
  // When no record can be made, the session runs without one, and presence_changed then only
  // stores the client.
  if (!record) {
    if (log_ != nullptr && log_->enabled()) {
      log_->write("[srv] no login record: " + record.error().chain_text() + "\n");
    }
    return;
  }
  login_record_ = std::move(*record);
}

void ControlChannel::presence_changed(const std::optional<std::string>& client) {
  // Stored before the check so that a record made later by shell_started starts with this client.
  login_client_ = client;
  if (!login_record_) return;
  if (auto updated = login_record_->update(login_host_text(::getpid(), login_client_));
      !updated && log_ != nullptr && log_->enabled()) {
    log_->write("[srv] login record not updated: " + updated.error().chain_text() + "\n");
  }
}

}  // namespace quenlar
