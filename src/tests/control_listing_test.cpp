// What the commands print of the sessions, which one a bare attach resumes,
// the notice of a new session, and the note on options a session keeps.

#include <gtest/gtest.h>

#include <cstdlib>

#include "src/common/version.hpp"
#include "src/control/detached_notice.hpp"
#include "src/control/session_listing.hpp"
#include "src/control/start_options.hpp"

namespace quenlar {
namespace {

// A fixed current time, so every age and start time below is measured against it rather than the
// real clock.
constexpr std::time_t kNow = 1797455300;

// Builds a session with a fixed address, port, size and command. Only a session with a heard time
// gets a client, which the table and JSON then show; one without has no client.
SessionInfo session(pid_t pid, std::int64_t started, std::optional<std::int64_t> heard,
                    bool detached) {
  SessionInfo info;
  info.pid = pid;
  info.version = std::string(kVersion);
  info.address = "0.0.0.0";
  info.port = 60001;
  info.last_heard = heard;
  if (heard) info.client = "192.0.2.7:51234";
  info.detached = detached;
  info.cols = 80;
  info.rows = 24;
  info.started = started;
  info.command = "/bin/bash";
  return info;
}

TEST(SessionListing, HeardAgo) {
  // Ages round down to the largest whole unit, so 3 hours and 5 seconds show as 3h ago. A heard
  // time in the future, kNow + 30, shows 0s ago rather than a negative age.
  const std::pair<std::optional<std::int64_t>, std::string> cases[] = {
      {std::nullopt, "never"},      {kNow, "0s ago"},          {kNow - 2, "2s ago"},
      {kNow - 59, "59s ago"},       {kNow - 60, "1m ago"},     {kNow - 3 * 3600 - 5, "3h ago"},
      {kNow - 2 * 86400, "2d ago"}, {kNow + 30, "0s ago"},
  };
  for (const auto& [heard, text] : cases) EXPECT_EQ(heard_text(heard, kNow), text);
}

// TZ is set to UTC so the STARTED column does not depend on the machine's zone.
TEST(SessionListing, TableAndJson) {
  ::setenv("TZ", "UTC", 1);
  SessionInfo attached = session(12, kNow - 100, kNow - 2, false);
  attached.address = "::1";
  attached.command = "vi \x1b[2Jx \"q\"";
  const std::vector<SessionInfo> sessions = {attached, session(7, kNow - 7200, std::nullopt, true)};
  EXPECT_EQ(session_table(sessions, kNow),
            "PID  ADDRESS        CLIENT           HEARD   STATE     SIZE   STARTED           COMMAND\n"
            "12   [::1]:60001    192.0.2.7:51234  2s ago  attached  80x24  2026-12-16 21:06  vi ?[2Jx \"q\"\n"
            "7    0.0.0.0:60001  -                never   detached  80x24  2026-12-16 19:08  /bin/bash\n");
  // With no sessions the table is empty, without even a header, while the JSON is still an empty
  // array.
  EXPECT_EQ(session_table({}, kNow), "");
  EXPECT_EQ(session_json({}), "[]\n");
  const std::string json = session_json(sessions);
  // The JSON keeps the bare address without brackets and raw epoch numbers: last_heard 1797455298
  // is kNow - 2, and started 1797455200 is kNow - 100.
  EXPECT_NE(json.find("{\"pid\": 12, \"address\": \"::1\", \"port\": 60001, \"client\": "
                      "\"192.0.2.7:51234\", \"last_heard\": 1797455298, \"detached\": false, "
                      "\"cols\": 80, \"rows\": 24, \"started\": 1797455200, \"command\": "
                      "\"vi \\u001b[2Jx \\\"q\\\"\", \"version\": \"" +
                      std::string(kVersion) + "\"},\n"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"client\": null, \"last_heard\": null, \"detached\": true"),
            std::string::npos)
      << json;
}

// Only detached sessions are candidates, and among them the one heard most recently wins. So pid
// 1, heard 20s ago, beats pid 2, heard 50s ago, though it is listed later. A session never heard
// loses to one that was, and when none was heard the first listed, the newest, is taken.
TEST(SessionListing, ABareAttachResumesTheDetachedSessionHeardMostRecently) {
  struct Case {
    std::vector<SessionInfo> sessions;  // newest first, as listed
    std::optional<pid_t> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{session(3, kNow, kNow - 1, false)}, std::nullopt},
      {{session(3, kNow, kNow - 1, false), session(2, kNow - 9, kNow - 50, true),
        session(1, kNow - 99, kNow - 20, true)},
       1},
      {{session(3, kNow, std::nullopt, true), session(2, kNow - 9, kNow - 50, true)}, 2},
      {{session(3, kNow, std::nullopt, true), session(2, kNow - 9, std::nullopt, true)}, 3},
  };
  for (const Case& c : cases) {
    const auto chosen = session_to_resume(c.sessions);
    EXPECT_EQ(chosen ? std::optional<pid_t>(chosen->pid) : std::nullopt, c.expected);
  }
}

// The notice ends in CR LF, and attached sessions are left out of both the count and the PID list.
// One detached session gets commands with its own PID, several get generic ones, and none gets no
// notice.
TEST(DetachedNotice, NamesTheDetachedSessions) {
  EXPECT_EQ(detached_sessions_notice({session(5, kNow, kNow, false)}), std::nullopt);
  EXPECT_EQ(detached_sessions_notice({session(123, kNow, std::nullopt, true)}),
            "quenlar: 1 detached session on this host (PID 123): 'quenlar attach 123' resumes "
            "it, 'quenlar kill 123' ends it.\r\n");
  EXPECT_EQ(detached_sessions_notice({session(123, kNow, std::nullopt, true),
                                      session(5, kNow, kNow, false),
                                      session(456, kNow, kNow - 60, true)}),
            "quenlar: 2 detached sessions on this host (PIDs 123, 456): 'quenlar attach PID' "
            "resumes one, 'quenlar kill --detached' ends them.\r\n");
}

TEST(StartOptions, AttachNamesTheOptionsASessionKeeps) {
  Options wrapper;
  wrapper.bind_from_ssh = true;
  wrapper.colors = 256;
  wrapper.env = {{"LANG", "C.UTF-8"}};
  const EnvReader ssh = [](std::string_view name) -> std::optional<std::string> {
    if (name == "SSH_CONNECTION") return "203.0.113.9 51234 10.0.0.2 22";
    return std::nullopt;
  };
  // With bind_from_ssh, the bind address is the third field of SSH_CONNECTION, the address the SSH
  // server was reached on.
  const StartOptions asked = start_options_of(wrapper, ssh);
  EXPECT_EQ(asked.bind, "10.0.0.2");

  AttachGrant grant;
  grant.pid = 9;
  grant.options = asked;
  // Options identical to those asked for need no note.
  EXPECT_EQ(differing_options_note(grant, asked), std::nullopt);
  grant.options.colors = 0;
  EXPECT_EQ(differing_options_note(grant, asked),
            "session 9 was started with other -c; they apply only to a new session");
  grant.options.env.clear();
  grant.options.command = std::vector<std::string>{"htop"};
  grant.options.port_low = 0;
  // Differences are named in a fixed order, -p, -c, -l, then the command, whatever order they were
  // changed in; colors, env and port_low all differ here.
  EXPECT_EQ(differing_options_note(grant, asked),
            "session 9 was started with other -p, -c, -l and the command after --; they apply "
            "only to a new session");
}

}  // namespace
}  // namespace quenlar
