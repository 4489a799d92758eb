/*
 * Runs `quenlar attach`. A leading PID picks the session; otherwise the session listing suggests
 * one to resume, and if there is none the remaining words go back to the caller to start a new
 * session. The chosen session must have a socket in the user's runtime folder. It is asked the
 * Attach verb once, within kSessionAnswerTime, and its grant becomes the banner, notes,
 * announcement line and detach notice that a wrapper reads. Each failure prints one line with the
 * program's prefix to standard error and ends with status 1.
 */
#include <unistd.h>

#include <algorithm>
#include <variant>

#include "src/common/handle_io.hpp"
#include "src/common/version.hpp"
#include "src/control/commands.hpp"
#include "src/control/runtime_dir.hpp"
#include "src/control/session_listing.hpp"
#include "src/control/start_options.hpp"
#include "src/main/environment.hpp"
#include "src/main/announcement.hpp"
#include "src/main/environment_settings.hpp"
#include "src/main/options.hpp"
#include "src/main/startup.hpp"
#include "src/main/udp_bind.hpp"
#include "src/main/usage.hpp"

namespace quenlar {
namespace {

// Every message is one line on standard error, prefixed with the program name; a failed write is
// dropped.
void say(std::string_view line) {
  (void)write_all(STDERR_FILENO, "quenlar: " + std::string(line) + "\n");
}

AttachOutcome done(int status) { return AttachOutcome{status, {}}; }

// The note for a session bound to one address that is not the SSH
// connection's own: a client that reaches this host by the connection's
// address may not reach the session.
std::optional<std::string> bound_address_note(const AttachGrant& grant) {
  const std::string_view bound = strip_brackets(grant.address);
  // A session bound to the IPv4 or IPv6 any-address listens on every local address, so no note is
  // needed.
  if (bound == "0.0.0.0" || bound == "::") return std::nullopt;
  const auto local = bind_address_from_ssh(read_process_env("SSH_CONNECTION"));
  // No SSH_CONNECTION, or a session bound to that connection's own address, also needs no note;
  // both sides are compared without brackets.
  if (!local || strip_brackets(*local) == bound) return std::nullopt;
  return "session " + std::to_string(grant.pid) + " is bound to " + std::string(bound) +
         ", not to this SSH connection's address " + *local + ": the client may not reach it";
}

// Says what a wrapper reads from `quenlar new`: the banner and the notes on
// standard error, the announcement on standard output, the detach notice.
int announce(const AttachGrant& grant, const Options& options) {
  (void)write_all(STDERR_FILENO, banner_line());
  if (const auto note = differing_options_note(grant, start_options_of(options))) say(*note);
  if (const auto note = bound_address_note(grant)) say(*note);
  // Only the announcement's write can fail the command (status 1); the banner, notes and detach
  // notice are written best-effort.
  if (auto written = write_announcement(STDOUT_FILENO, announcement_line(grant.port, grant.key));
      !written) {
    (void)write_all(STDERR_FILENO,
                    format_short_report(std::move(written.error()).context("writing VIVO CONNECT")));
    return 1;
  }
  (void)write_all(STDERR_FILENO,
                  "[quenlar detached, pid = " + std::to_string(grant.pid) + "]\n");
  return 0;
}

}  // namespace

AttachOutcome run_attach(const std::vector<std::string>& words) {
  std::optional<pid_t> chosen;
  std::vector<std::string> new_words = words;
  if (!words.empty()) {
    // A first word that parses as a PID picks the session and is dropped from new_words, e.g.
    // `attach 4242 -v` picks 4242 and keeps `-v`; any other first word stays.
    chosen = parse_pid(words.front());
    if (chosen) new_words.erase(new_words.begin());
  }
  // The words after the PID are `new`'s, for a session this may start, and
  // for the note on options a running session keeps.
  ParseOutcome parsed = parse_arguments(new_words);
  if (std::holds_alternative<HelpRequest>(parsed)) usage_exit(0);
  if (std::holds_alternative<VersionRequest>(parsed)) {
    (void)write_all(STDOUT_FILENO, std::string(kNameAndVersion) + "\n");
    return done(0);
  }
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
    say(error->message + (error->cause ? ": " + *error->cause : ""));
    usage_exit(1);
  }
  const Options& options = std::get<Options>(parsed);

  const auto folder = user_runtime_dir();
  if (!folder) {
    (void)write_all(STDERR_FILENO, format_short_report(folder.error()));
    return done(1);
  }
  if (!chosen) {
    const SessionListing listing = list_sessions(*folder, std::nullopt);
    const auto resume = session_to_resume(listing.sessions);
    // Nothing to resume: the status stays empty and the words, without any PID, go back so the
    // caller starts a new session.
    if (!resume) return AttachOutcome{std::nullopt, std::move(new_words)};
    chosen = resume->pid;
  }

  const std::string who = "session " + std::to_string(*chosen);
  const auto sockets = session_sockets(*folder);
  // A PID with no socket in the user's folder is refused before any connection is tried.
  const auto socket = std::ranges::find(sockets, *chosen, &SessionSocket::pid);
  if (socket == sockets.end()) {
    say(std::to_string(*chosen) + " is not one of your sessions");
    return done(1);
  }
  const std::vector<SessionSocket> asked = {*socket};
  // Exactly one socket is asked, so front() is its answer.
  const auto answer = ask_sessions(asked, ControlVerb::Attach, kSessionAnswerTime).front();
  switch (answer.outcome) {
    // A stale socket (now removed) and a process still present without a listener both read to the
    // user as no such session.
    case SessionAnswer::Outcome::Stale:
    case SessionAnswer::Outcome::Gone:
      say(std::to_string(*chosen) + " is not one of your sessions");
      return done(1);
    case SessionAnswer::Outcome::Silent:
      // The 2 s in this text is kSessionAnswerTime's 2000 ms; the two must change together.
      say(who + " does not answer within 2 s");
      return done(1);
    case SessionAnswer::Outcome::Replied:
      break;
  }
  if (!answer.reply.ok) {
    // A version refusal gets its own text, naming the session's version from the reply, or "?"
    // when the reply carries none.
    if (answer.reply.reason == "version") {
      say(version_mismatch_text(*chosen, reply_version(answer.reply).value_or("?")));
    } else {
      say(who + " refused: " + answer.reply.reason);
    }
    return done(1);
  }
  const auto grant = attach_grant_from(answer.reply);
  if (!grant) {
    say(who + ": " + grant.error().chain_text());
    return done(1);
  }
  return done(announce(*grant, options));
}

}  // namespace quenlar
