// Figures of a real session: the resident memory, CPU time and bytes sent of
// an idle session, and the server's CPU time and the bytes it sends while
// `seq 1 1000000` runs in its shell until the last line shows on the
// client's screen.
//
// `--sessions N`: instead, N idle sessions run side by side, each with an
// 80x24 client that has its first screen and then keeps answering for 2 s;
// the line is
//   idle sessions: <N> median <KiB> KiB least <KiB> KiB most <KiB> KiB
// with the resident memory of the servers then, and a second line with the
// medians of its parts: anonymous memory (the session's own), pages of
// files (the program's code and data, one copy of which serves every
// session) and the proportional set, in which each shared page counts
// once over all the processes that map it.
//
// Runs the release binary next to this program (../src/quenlar), or the one
// QUENLAR_BINARY names, with `--foreground -p 0 -b 127.0.0.1`, and prints one
// line per figure.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/session_bench.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/session_server.hpp"

namespace {

using namespace quenlar::e2e;
using namespace std::chrono_literals;
using quenlar::bench::ticks_to_ms;

// Deadlines for each phase, so a broken server ends the run instead of
// hanging it.
constexpr auto kFirstScreenLimit = 20s;
constexpr auto kSeqLimit = 300s;
// How long the session stays idle before the second memory figure.
constexpr auto kIdle = 2000ms;

int fail(const char* what) {
  std::fprintf(stderr, "session_load: %s\n", what);
  return 1;
}

void print_kib(const char* name, std::optional<std::uint64_t> kib) {
  if (kib) {
    std::printf("%s: %llu KiB\n", name, static_cast<unsigned long long>(*kib));
  } else {
    std::printf("%s: unreadable\n", name);
  }
}

std::uint64_t median(std::vector<std::uint64_t> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Resident memory of `count` idle sessions side by side.
int idle_sessions(int count) {
  using quenlar::bench::Session;
  constexpr quenlar::bench::WindowSize kSize{80, 24};
  std::vector<std::unique_ptr<Session>> sessions;
  for (int i = 0; i < count; ++i) sessions.push_back(std::make_unique<Session>(kSize));
  for (auto& session : sessions) {
    if (auto error = session->start(kSize); !error.empty()) return fail(error.c_str());
  }
  // Every client answers in turn, so none of the servers waits on its own.
  const auto until = std::chrono::steady_clock::now() + kIdle;
  while (std::chrono::steady_clock::now() < until) {
    for (auto& session : sessions) session->client.pump_until([] { return false; }, 1ms);
  }
  std::vector<std::uint64_t> resident;
  std::vector<std::uint64_t> anonymous;
  std::vector<std::uint64_t> files;
  std::vector<std::uint64_t> proportional;
  for (auto& session : sessions) {
    const pid_t pid = session->server.process.pid;
    const auto kib = session->resident();
    const auto anon = quenlar::e2e::status_number(pid, "RssAnon:");
    const auto file = quenlar::e2e::status_number(pid, "RssFile:");
    const auto pss = quenlar::bench::proportional_kib(pid);
    if (!kib || !anon || !file || !pss) return fail("cannot read the resident memory of a server");
    resident.push_back(*kib);
    anonymous.push_back(*anon);
    files.push_back(*file);
    proportional.push_back(*pss);
  }
  for (auto& session : sessions) {
    if (auto error = session->end_cleanly(); !error.empty()) return fail(error.c_str());
  }
  std::sort(resident.begin(), resident.end());
  std::printf("idle sessions: %d median %llu KiB least %llu KiB most %llu KiB\n", count,
              static_cast<unsigned long long>(resident[resident.size() / 2]),
              static_cast<unsigned long long>(resident.front()), static_cast<unsigned long long>(resident.back()));
  std::printf("idle sessions, medians: anonymous %llu KiB, files %llu KiB, proportional %llu KiB\n",
              static_cast<unsigned long long>(median(anonymous)),
              static_cast<unsigned long long>(median(files)),
              static_cast<unsigned long long>(median(proportional)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  quenlar::bench::use_sibling_binary();
  if (argc == 3 && std::string_view(argv[1]) == "--sessions") {
    const int count = std::atoi(argv[2]);
    if (count <= 0) return fail("usage: session_load [--sessions N]");
    return idle_sessions(count);
  }
  if (argc != 1) return fail("usage: session_load [--sessions N]");
  RunningServer server = start_server({}, {{"SHELL", "/bin/sh"}, {"QUENLAR_DEBUG", std::nullopt}});
  if (!server.started()) return fail("the server did not announce itself");
  const pid_t pid = server.process.pid;
  CountingRelay relay(server.port);
  SessionClient client(server.key, relay.port());

  client.send_input(resize_to(80, 24));
  client.send_input(keystroke("echo ready-$((2*3))\r"));
  if (!client.pump_until([&] { return rows_ending_with(client.screen(), "ready-6") == 1; },
                         kFirstScreenLimit)) {
    return fail("no first screen");
  }
  print_kib("resident memory after the first screen", resident_kib(pid));
  const auto idle_cpu_before = cpu_ticks(pid);
  const std::uint64_t idle_bytes_before = relay.server_bytes();
  client.pump_until([] { return false; }, kIdle);
  print_kib("resident memory after 2 s idle", resident_kib(pid));
  const auto idle_cpu_after = cpu_ticks(pid);
  if (idle_cpu_before && idle_cpu_after) {
    std::printf("server CPU time during 2 s idle: %.0f ms\n",
                ticks_to_ms(*idle_cpu_after - *idle_cpu_before));
  }
  std::printf("bytes the server sent during 2 s idle: %llu\n",
              static_cast<unsigned long long>(relay.server_bytes() - idle_bytes_before));

  const auto cpu_before = cpu_ticks(pid);
  const std::uint64_t bytes_before = relay.server_bytes();
  const std::uint64_t datagrams_before = relay.server_datagrams();
  const auto begin = std::chrono::steady_clock::now();
  // The shell waits at its prompt, so the command's echo stays on the prompt
  // row and the last line of output stands on a row of its own.
  client.send_input(keystroke("seq 1 1000000\r"));
  if (!client.pump_until([&] { return rows_reading(client.screen(), "1000000") == 1; },
                         kSeqLimit)) {
    return fail("the last line of seq did not show");
  }
  const auto wall = std::chrono::steady_clock::now() - begin;
  const auto cpu_after = cpu_ticks(pid);
  if (!cpu_before || !cpu_after) return fail("cannot read the server's CPU time");
  std::printf("server CPU time for seq 1 1000000: %.0f ms\n",
              ticks_to_ms(*cpu_after - *cpu_before));
  std::printf(
      "wall time until the last line showed: %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()));
  std::printf("bytes the server sent during seq: %llu in %llu datagrams\n",
              static_cast<unsigned long long>(relay.server_bytes() - bytes_before),
              static_cast<unsigned long long>(relay.server_datagrams() - datagrams_before));
  print_kib("resident memory after seq", resident_kib(pid));

  client.begin_shutdown();
  std::optional<int> status;
  client.pump_until([&] { return (status = server.wait(1ms)).has_value(); }, 10s);
  if (status != 0) return fail("the session did not end cleanly after the client's shutdown");
  return 0;
}
