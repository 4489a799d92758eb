#pragma once
// A session of quenlar.exe under wine whose shell is the test console
// program (tests/console): the Linux test client at its own size, the
// console's lines read off the client's screen. The console prints its
// arguments, "quenlar test console ready" and the prompt "> ", and answers
// each line it reads on rows of its own (`env NAME`, `cwd`, `size`,
// `colour`, `echo TEXT`, `exit N`), each answer followed by the prompt.
//
// Under wine no ^C byte (0x03) may go to the console: it ends wine's
// console host. The cases type none.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/session_client.hpp"
#include "tests/e2e_windows/wine_server.hpp"

namespace quenlar::e2e {

inline constexpr const char* kConsoleReady = "quenlar test console ready";

struct ConsoleSession {
  RunningServer server;
  std::optional<SessionClient> client;

  // Serves the started server to a client of 100 x 30.
  explicit ConsoleSession(RunningServer started, std::int32_t cols = 100, std::int32_t rows = 30)
      : server(std::move(started)) {
    if (!server.started()) return;
    client.emplace(server.key, server.port, cols, rows);
    client->send_input(resize_to(static_cast<std::uint64_t>(cols), static_cast<std::uint64_t>(rows)));
  }
  // quenlar.exe in the foreground with the console as its command.
  static ConsoleSession console(const std::vector<std::string>& args = {}, EnvChanges env = {},
                                const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = foreground_arguments({});
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("--");
    for (const std::string& word : console_command(args)) arguments.push_back(word);
    return ConsoleSession(start_wine_announced(arguments, std::move(env)));
  }

  // The console has started and shown its prompt. wine starts a program in
  // a second or two; a loaded machine takes longer.
  bool ready() { return shows_row(kConsoleReady, 60s); }
  // A row of the screen reads exactly `text`. The wait ends early when the
  // server has ended.
  bool shows_row(const std::string& text, std::chrono::milliseconds timeout = 20s) {
    if (!client) return false;
    const auto shown = [&] { return rows_reading(client->screen(), text) >= 1; };
    client->pump_until([&] { return shown() || !still_running(server.process.pid); }, timeout);
    return shown();
  }
  // Types the line and waits for a row reading `answer`.
  bool answers(const std::string& line, const std::string& answer) {
    type(line + "\r");
    return shows_row(answer);
  }
  void type(const std::string& keys) { client->send_input(keystroke(keys)); }
  // The shell's value of the variable, as `env NAME` answers it; none when
  // it is unset or no answer came. A value must fit on one row.
  std::optional<std::string> env_value(const std::string& name) {
    type("env " + name + "\r");
    std::optional<std::string> value;
    client->pump_until(
        [&] {
          const Screen& screen = client->screen();
          for (std::int32_t row = 0; row < screen.rows(); ++row) {
            const std::string text = row_text(screen, row);
            if (text.starts_with(name + "=")) value = text.substr(name.size() + 1);
            if (value || text == name + " is unset") return true;
          }
          return false;
        },
        20s);
    return value;
  }
  // The server's exit status, answering it until it ends.
  std::optional<int> exit_status(std::chrono::milliseconds timeout) {
    return client->answer_until_exit([&] { return server.exited(); }, timeout);
  }
  std::string screen() const { return client ? screen_text(client->screen()) : std::string(); }
  // What a failed check shows: the screen and the server's standard error.
  std::string shown() { return screen() + "--- stderr:\n" + server.error_output(); }
};

}  // namespace quenlar::e2e
