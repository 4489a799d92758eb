// The user's sessions found, resumed and ended through their control
// sockets, with real detached sessions in a runtime folder of the test's
// own: `list` and `list --json`, `attach` of a detached session (a fresh
// key, the screen and the history as the shell left them, the old key no
// longer heard), `attach` that starts a session, `kill --detached` beside a
// stale socket, and the notice a new session shows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "src/common/version.hpp"
#include "tests/e2e/control_support.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/session_client.hpp"
#include "tests/e2e/startup_process.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace quenlar::e2e {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// How often a wait for a session's state runs `list` again.
constexpr auto kListPeriod = 200ms;

bool screen_has(const SessionClient& client, const std::string& text) {
  return screen_text(client.screen()).find(text) != std::string::npos;
}

// A client of the session, at its size, once its shell has shown the prompt.
bool reach(SessionClient& client, std::int32_t cols, std::int32_t rows) {
  client.send_input(resize_to(static_cast<std::uint64_t>(cols), static_cast<std::uint64_t>(rows)));
  return client.pump_until([&] { return screen_has(client, "$"); }, 20s);
}

// Runs a command in the session's shell and waits for its output; the
// quotes keep the typed line from reading as the output.
bool runs(SessionClient& client, const std::string& word) {
  client.send_input(keystroke("echo " + word.substr(0, 1) + "''" + word.substr(1) + "\r"));
  return client.pump_until([&] { return rows_reading(client.screen(), word) == 1; }, 20s);
}

// Lists until the session's state is the one asked for, keeping the clients
// answered meanwhile; false when it is not by the deadline.
bool listed_as(const SessionFolder& folder, pid_t pid, bool detached,
               std::vector<SessionClient*> talking, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    const auto listed = folder.list();
    const ListedSession* session = listed_pid(listed, pid);
    if (session != nullptr && session->at("detached") == (detached ? "true" : "false")) return true;
    const auto pause_until = Clock::now() + kListPeriod;
    for (SessionClient* client : talking) {
      client->pump_until([] { return false; },
                         std::chrono::duration_cast<std::chrono::milliseconds>(pause_until - Clock::now()));
    }
    if (talking.empty()) wait_until([&] { return Clock::now() >= pause_until; }, kListPeriod);
  }
  return false;
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

TEST(ControlSessions, ListShowsEachSessionAndASilentClientTurnsDetached) {
  SessionFolder folder;
  ASSERT_TRUE(folder.ready());
  const Finished none = folder.run({"list"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");
  EXPECT_EQ(folder.run({"list", "--json"}).out, "[]\n");

  const auto talking = folder.start_session();
  const auto silent = folder.start_session();
  ASSERT_TRUE(talking && silent);
  SessionClient talking_client(talking->key, talking->port, 100, 30);
  SessionClient silent_client(silent->key, silent->port, 120, 40);
  ASSERT_TRUE(reach(talking_client, 100, 30)) << screen_text(talking_client.screen());
  ASSERT_TRUE(reach(silent_client, 120, 40)) << screen_text(silent_client.screen());
  // The second client says nothing from here on.
  const auto silent_since = Clock::now();

  struct Expected {
    const Announced& session;
    const SessionClient& client;
    std::string size;
  };
  const Expected expected[] = {{*talking, talking_client, "100x30"}, {*silent, silent_client, "120x40"}};

  const Finished table = folder.run({"list"});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "");
  std::istringstream table_lines(table.out);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(table_lines, line);) rows.push_back(words_of(line));
  ASSERT_EQ(rows.size(), 3u) << table.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"PID", "ADDRESS", "CLIENT", "HEARD", "STATE", "SIZE",
                                               "STARTED", "COMMAND"}));
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.size);
    const auto row = std::ranges::find_if(
        rows, [&](const auto& words) { return words.front() == std::to_string(e.session.pid); });
    ASSERT_NE(row, rows.end()) << table.out;
    // PID ADDRESS CLIENT <n>s ago STATE SIZE <date> <time> COMMAND
    ASSERT_EQ(row->size(), 10u) << table.out;
    EXPECT_EQ((*row)[1], "127.0.0.1:" + std::to_string(e.session.port));
    EXPECT_THAT((*row)[2], ::testing::StartsWith("127.0.0.1:"));
    EXPECT_THAT((*row)[3], ::testing::MatchesRegex("[0-9]+s"));
    EXPECT_EQ((*row)[4], "ago");
    EXPECT_EQ((*row)[5], "attached");
    EXPECT_EQ((*row)[6], e.size);
    EXPECT_THAT((*row)[7] + " " + (*row)[8],
                ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}"));
    EXPECT_EQ((*row)[9], "/bin/sh");
  }

  const Finished json = folder.run({"list", "--json"});
  EXPECT_EQ(json.status, 0);
  const auto listed = listed_sessions(json.out);
  ASSERT_EQ(listed.size(), 2u) << json.out;
  EXPECT_GE(std::stoll(listed[0].at("started")), std::stoll(listed[1].at("started")));  // newest first
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.size);
    const ListedSession* session = listed_pid(listed, e.session.pid);
    ASSERT_NE(session, nullptr) << json.out;
    EXPECT_EQ(session->at("address"), "\"127.0.0.1\"");
    EXPECT_EQ(session->at("port"), std::to_string(e.session.port));
    EXPECT_THAT(session->at("client"), ::testing::StartsWith("\"127.0.0.1:"));
    EXPECT_THAT(session->at("last_heard"), ::testing::MatchesRegex("[0-9]+"));
    EXPECT_EQ(session->at("detached"), "false");
    EXPECT_EQ(session->at("cols") + "x" + session->at("rows"), e.size);
    EXPECT_THAT(session->at("started"), ::testing::MatchesRegex("[0-9]+"));
    EXPECT_EQ(session->at("command"), "\"/bin/sh\"");
    EXPECT_EQ(session->at("version"), "\"" + std::string(kVersion) + "\"");
  }
  for (const Expected& e : expected) {
    EXPECT_THAT(table.out + json.out, ::testing::Not(HasSubstr(e.session.key)));
  }

  // Only the silent client's session turns detached, once 10 s have passed
  // since it was last heard; the other client goes on talking meanwhile.
  ASSERT_TRUE(listed_as(folder, silent->pid, true, {&talking_client}, 30s));
  EXPECT_GE(Clock::now() - silent_since, 9500ms);
  const auto after = folder.list();
  ASSERT_NE(listed_pid(after, talking->pid), nullptr);
  EXPECT_EQ(listed_pid(after, talking->pid)->at("detached"), "false");
  const Finished later = folder.run({"list"});
  EXPECT_THAT(later.out, ::testing::ContainsRegex(std::to_string(silent->pid) +
                                                  " .* detached +120x40 "));
}

TEST(ControlSessions, AttachResumesADetachedSessionWithAFreshKey) {
  SessionFolder folder;
  ASSERT_TRUE(folder.ready());
  const TempDir scratch("quenlar-attach");
  const auto started = folder.start_session();
  ASSERT_TRUE(started);
  SessionClient first(started->key, started->port, 80, 24);
  ASSERT_TRUE(reach(first, 80, 24)) << screen_text(first.screen());

  // A marker that scrolls into the history, then a count that goes on after
  // the client has fallen silent and leaves a file when it is over.
  const std::string counted = scratch / "counted";
  first.send_input(keystroke("echo marker-$((6*7)); seq 1 150; i=0; while [ $i -lt 40 ]; do "
                             "i=$((i+1)); echo count $i; sleep 0.25; done; : >" + counted + "\r"));
  ASSERT_TRUE(first.pump_until([&] { return rows_reading(first.screen(), "count 2") == 1; }, 20s))
      << screen_text(first.screen());
  EXPECT_EQ(rows_reading(first.screen(), "count 40"), 0);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(counted); }, 30s));
  ASSERT_TRUE(listed_as(folder, started->pid, true, {}, 30s));

  const Finished attach = folder.run({"attach"});
  const auto resumed = announced_session(attach);
  ASSERT_TRUE(resumed) << attach.status.value_or(-1) << "\n" << attach.out << attach.err;
  EXPECT_EQ(resumed->pid, started->pid);
  EXPECT_EQ(resumed->port, started->port);
  EXPECT_NE(resumed->key, started->key);
  // The options of `new` it was not given are the session's own, and it
  // says so.
  EXPECT_EQ(attach.err, kBanner + "quenlar: session " + std::to_string(started->pid) +
                            " was started with other -p, -b/-i/-s and the command after --; they "
                            "apply only to a new session\n[quenlar detached, pid = " +
                            std::to_string(started->pid) + "]\n");

  // The new client, as a client that attaches: the screen as the shell left
  // it, the history replayed, the count gone on to its end.
  SessionClient second(resumed->key, resumed->port, 80, 24);
  second.send_input(resize_to(80, 24));
  std::string screen;
  for (int n = 18; n <= 40; ++n) screen += "count " + std::to_string(n) + "\n";
  screen += "$\n";
  const auto replayed = [&] {
    std::string updates;
    for (const auto& update : second.updates()) updates += update;
    return updates.find("\r\nmarker-42\r\n1\r\n2\r\n") != std::string::npos &&
           updates.find("\r\n150\r\ncount 1\r\n") != std::string::npos;
  };
  EXPECT_TRUE(second.pump_until([&] { return screen_text(second.screen()) == screen && replayed(); }, 20s))
      << screen_text(second.screen()) << testing::PrintToString(second.updates());
  EXPECT_EQ(second.screen().cursor.cursor_row, 23);
  EXPECT_EQ(second.screen().cursor.cursor_col, 2);

  // The old key is heard no more: what its client had still waiting is
  // taken first, then its keystrokes get no answer and reach no shell.
  first.pump_until([] { return false; }, 300ms);
  const std::uint64_t heard_before = first.datagrams_received();
  first.send_input(keystroke("echo old-''key\r"));
  first.pump_until([] { return false; }, 300ms);
  ASSERT_TRUE(runs(second, "new-key")) << screen_text(second.screen());
  first.pump_until([] { return false; }, 200ms);
  EXPECT_EQ(first.datagrams_received(), heard_before);
  EXPECT_FALSE(screen_has(second, "old-key")) << screen_text(second.screen());
}

TEST(ControlSessions, AttachWithoutADetachedSessionStartsOne) {
  SessionFolder folder;
  ASSERT_TRUE(folder.ready());
  // A session whose client is heard is not one to resume.
  const auto busy = folder.start_session();
  ASSERT_TRUE(busy);
  SessionClient busy_client(busy->key, busy->port);
  ASSERT_TRUE(reach(busy_client, 80, 24));

  const Finished attach = folder.run({"attach", "new", "-p", "0", "-b", "127.0.0.1", "--", "/bin/sh"});
  const auto fresh = announced_session(attach);
  ASSERT_TRUE(fresh) << attach.status.value_or(-1) << "\n" << attach.out << attach.err;
  EXPECT_NE(fresh->pid, busy->pid);
  EXPECT_NE(fresh->port, busy->port);
  EXPECT_TRUE(attach.err.starts_with(kBanner)) << attach.err;
  SessionClient client(fresh->key, fresh->port);
  ASSERT_TRUE(reach(client, 80, 24)) << screen_text(client.screen());
  EXPECT_TRUE(runs(client, "fresh-session")) << screen_text(client.screen());
  EXPECT_TRUE(runs(busy_client, "busy-session")) << screen_text(busy_client.screen());
  EXPECT_EQ(folder.list().size(), 2u);
}

TEST(ControlSessions, PidThatIsNoSessionIsAnError) {
  SessionFolder folder;
  ASSERT_TRUE(folder.ready());
  const auto session = folder.start_session();
  ASSERT_TRUE(session);
  // This test's own process: it has no socket in the folder.
  const std::string pid = std::to_string(::getpid());
  const std::vector<std::string> commands[] = {{"attach", pid}, {"kill", pid}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    const Finished run = folder.run(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quenlar: " + pid + " is not one of your sessions\n");
  }
  // The session there is untouched: it is listed, and its key still serves.
  EXPECT_EQ(folder.list().size(), 1u);
  SessionClient client(session->key, session->port);
  EXPECT_TRUE(reach(client, 80, 24));
}

TEST(ControlSessions, KillDetachedEndsTheDetachedSessionsOnly) {
  SessionFolder folder;
  ASSERT_TRUE(folder.ready());
  const auto detached = folder.start_session();  // never heard from: detached
  const auto attached = folder.start_session();
  const auto killed = folder.start_session();
  ASSERT_TRUE(detached && attached && killed);
  SessionClient client(attached->key, attached->port);
  ASSERT_TRUE(reach(client, 80, 24));
  // Killed outright, the session leaves its socket behind.
  ASSERT_EQ(::kill(killed->pid, SIGKILL), 0);
  ASSERT_EQ(wait_exit(killed->pid, 10s), 128 + SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(folder.socket_of(killed->pid)));

  const Finished kill = folder.run({"kill", "--detached"});
  EXPECT_EQ(kill.status, 0);
  EXPECT_EQ(kill.out, "ended session " + std::to_string(detached->pid) + "\n");
  EXPECT_EQ(kill.err, "");
  EXPECT_EQ(wait_exit(detached->pid, 10s), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.socket_of(detached->pid)));
  EXPECT_FALSE(std::filesystem::exists(folder.socket_of(killed->pid)));
  EXPECT_TRUE(still_running(attached->pid));
  EXPECT_TRUE(runs(client, "still-attached")) << screen_text(client.screen());

  // Ended by its pid while its client listens: the client gets the last
  // frame and the shutdown, as with SIGTERM.
  Process ending = folder.spawn({"kill", std::to_string(attached->pid)});
  EXPECT_EQ(client.answer_until_exit([&] { return wait_exit(attached->pid, 0ms); }, 10s), 0);
  EXPECT_TRUE(client.saw_shutdown());
  const Finished ended = finish(std::move(ending));
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, "ended session " + std::to_string(attached->pid) + "\n");
  EXPECT_EQ(std::filesystem::directory_iterator(folder.folder()), std::filesystem::directory_iterator());
}

TEST(ControlSessions, NewSessionNamesTheDetachedOnesBeforeTheShellsOutput) {
  SessionFolder folder;
  ASSERT_TRUE(folder.ready());
  const auto waiting = folder.start_session();  // never heard from: detached
  ASSERT_TRUE(waiting);
  // A home without start files, where the message of the day is hushed.
  const TempDir home("quenlar-home");
  ASSERT_FALSE(home.write(".hushlogin", "").empty());
  EnvChanges env = folder.env();
  env["HOME"] = home.path().string();
  const auto fresh =
      announced_session(run_quenlar({"new", "-p", "0", "-b", "127.0.0.1"}, SpawnOptions{env, -1}));
  ASSERT_TRUE(fresh);

  SessionClient client(fresh->key, fresh->port, 160, 24);
  client.send_input(resize_to(160, 24));
  client.send_input(keystroke("echo shell-$((6*7))\r"));
  // Typed before the prompt came, the command's output may follow the prompt.
  ASSERT_TRUE(client.pump_until([&] { return rows_ending_with(client.screen(), "shell-42") == 1; }, 20s))
      << screen_text(client.screen());
  const std::string pid = std::to_string(waiting->pid);
  EXPECT_EQ(row_text(client.screen(), 0), "quenlar: 1 detached session on this host (PID " + pid +
                                              "): 'quenlar attach " + pid +
                                              "' resumes it, 'quenlar kill " + pid + "' ends it.")
      << screen_text(client.screen());
}

}  // namespace
}  // namespace quenlar::e2e
