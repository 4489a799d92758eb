/*
 * Runs the kill command: it turns its words into a set of pids, checks each against the sockets in
 * the runtime folder, asks the matching sessions to end over their control sockets, then waits on
 * process descriptors until they are gone. A session that agrees is reported as ended only once
 * its process has exited; a target that is unknown, silent, refusing or still alive after the wait
 * sets the exit status to 1, while the other targets still go ahead.
 */
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "src/common/handle_io.hpp"
#include "src/common/unique_fd.hpp"
#include "src/control/commands.hpp"
#include "src/control/runtime_dir.hpp"
#include "src/control/session_listing.hpp"

namespace quenlar {
namespace {

// How long `kill` waits for each session to be gone.
constexpr std::chrono::milliseconds kEndTime{5000};

void say(std::string_view line) {
  (void)write_all(STDERR_FILENO, "quenlar: " + std::string(line) + "\n");
}

struct KillRequest {
  std::set<pid_t> pids;
  bool detached = false;
  bool all = false;
};

// Flags and pids may come in any order and combine; a pid named twice is kept once by the set, and
// the first word that is neither flag nor pid stops the whole command.
std::optional<KillRequest> parse_kill_words(const std::vector<std::string>& words) {
  KillRequest request;
  for (const auto& word : words) {
    if (word == "--detached") {
      request.detached = true;
    } else if (word == "--all") {
      request.all = true;
    } else if (const auto pid = parse_pid(word)) {
      request.pids.insert(*pid);
    } else {
      say("kill: not a session's PID: " + word);
      return std::nullopt;
    }
  }
  if (request.pids.empty() && !request.detached && !request.all) {
    say("kill needs PID..., --detached or --all");
    return std::nullopt;
  }
  return request;
}

// Waits until every process of the list has ended or the time is over;
// the pids of those still there.
std::set<pid_t> wait_for_ends(const std::vector<std::pair<pid_t, UniqueFd>>& processes) {
  // Each pass polls only the descriptors of processes still running and recomputes the time left,
  // so a poll cut short by a signal, or one that returns zero, just loops until the deadline.
  const auto deadline = std::chrono::steady_clock::now() + kEndTime;
  std::set<pid_t> running;
  for (const auto& [pid, fd] : processes) running.insert(pid);
  while (!running.empty()) {
    std::vector<pollfd> entries;
    for (const auto& [pid, fd] : processes) {
      if (running.contains(pid)) entries.push_back({fd.get(), POLLIN, 0});
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast truncates, so under one millisecond left counts as 0 and ends the wait; a negative
    // count never reaches poll, where it would mean no limit.
    if (left.count() <= 0) break;
    if (::poll(entries.data(), entries.size(), static_cast<int>(left.count())) <= 0) continue;
    for (const auto& [pid, fd] : processes) {
      for (const auto& entry : entries) {
        // A pidfd turns readable once its process has exited; a hang-up or error on it is counted
        // as ended too.
        if (entry.fd == fd.get() && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          running.erase(pid);
        }
      }
    }
  }
  return running;
}

}  // namespace

int run_kill(const std::vector<std::string>& words) {
  const auto request = parse_kill_words(words);
  if (!request) return 1;
  const auto folder = user_runtime_dir();
  if (!folder) {
    (void)write_all(STDERR_FILENO, format_short_report(folder.error()));
    return 1;
  }
  const std::vector<SessionSocket> sockets = session_sockets(*folder);
  std::set<pid_t> targets = request->pids;
  // --all adds every listed session and --detached only the detached ones, on top of the pids
  // named.
  if (request->detached || request->all) {
    const SessionListing listing = list_sessions(*folder, std::nullopt);
    for (const auto& problem : listing.problems) say(problem);
    for (const auto& session : listing.sessions) {
      if (request->all || session.detached) targets.insert(session.pid);
    }
  }

  int status = 0;
  std::vector<SessionSocket> asked;
  // A target without a socket in the folder is reported and skipped, while the rest are still
  // asked.
  for (const pid_t pid : targets) {
    const auto found = std::ranges::find(sockets, pid, &SessionSocket::pid);
    if (found == sockets.end()) {
      say(std::to_string(pid) + " is not one of your sessions");
      status = 1;
    } else {
      asked.push_back(*found);
    }
  }
  // Each process is held by a descriptor before it is asked to end, so the
  // wait below watches that process and no later one of the same pid.
  std::vector<std::pair<pid_t, UniqueFd>> held;
  for (const auto& socket : asked) {
    held.emplace_back(socket.pid,
                      UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, socket.pid, 0))));
  }
  std::vector<std::pair<pid_t, UniqueFd>> ending;
  const auto answers = ask_sessions(asked, ControlVerb::Kill, kSessionAnswerTime);
  // Pairs answers[i] with held[i] by position, which requires ask_sessions to answer in the order
  // of asked.
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const SessionAnswer& answer = answers[i];
    const std::string who = "session " + std::to_string(answer.pid);
    if (answer.outcome == SessionAnswer::Outcome::Replied && answer.reply.ok) {
      // Without a descriptor the process had already gone when it was taken.
      if (held[i].second) {
        ending.push_back(std::move(held[i]));
      } else {
        (void)write_all(STDOUT_FILENO, "ended " + who + "\n");
      }
      continue;
    }
    status = 1;
    // Any outcome other than Replied or Silent is read as the pid having no session of this user
    // behind it.
    if (answer.outcome == SessionAnswer::Outcome::Silent) {
      say(who + " does not answer");
    } else if (answer.outcome != SessionAnswer::Outcome::Replied) {
      say(std::to_string(answer.pid) + " is not one of your sessions");
    } else if (answer.reply.reason == "version") {
      say(version_mismatch_text(answer.pid, reply_version(answer.reply).value_or("?")) +
          "; end it with kill " + std::to_string(answer.pid));
    } else {
      say(who + " refused: " + answer.reply.reason);
    }
  }
  const std::set<pid_t> still_running = wait_for_ends(ending);
  for (const auto& [pid, fd] : ending) {
    if (still_running.contains(pid)) {
      say("session " + std::to_string(pid) + " did not end within 5 s");
      status = 1;
    } else {
      (void)write_all(STDOUT_FILENO, "ended session " + std::to_string(pid) + "\n");
    }
  }
  return status;
}

}  // namespace quenlar
