/*
 * Tests startup pieces against the real system: UDP binding across a port range on loopback
 * sockets, session key shape, the role marker in the process environment, the announcement and
 * banner lines, the shell's extra environment, and the message of the day read from files in a
 * fresh temporary directory. Port tests pick a random run of free ports and hold some of them with
 * the test's own sockets, so the binder must skip those. Resolver behaviour is observed through a
 * counting NameResolver passed to bind_udp_socket.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "src/common/files.hpp"
#include "src/common/process_environment.hpp"
#include "src/common/sockets.hpp"
#include "src/common/system_sockets.hpp"
#include "src/common/version.hpp"
#include "src/main/motd.hpp"
#include "src/main/session_key.hpp"
#include "src/main/startup.hpp"
#include "src/main/udp_bind.hpp"
#include "src/tests/socket_checks.hpp"

namespace quenlar {
namespace {

// A UDP socket bound to the loopback address and port, held by the test.
UniqueSocket hold_port(int family, std::uint16_t port) {
  // An empty UniqueSocket means failure; callers test it as a bool.
  UniqueSocket socket = open_udp_socket(family);
  if (!socket) return {};
  // Zeroed storage is filled as IPv4 or IPv6 loopback at `port`, and the length matches that
  // family's address struct.
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    v6->sin6_addr = in6addr_loopback;
    length = sizeof(sockaddr_in6);
  }
  // A failed bind, usually because the port is taken, returns an empty socket, which is how
  // find_port_run spots a busy port.
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) return {};
  return socket;
}

// `count` consecutive free loopback ports, the first `held` of them held.
struct PortRun {
  // The lowest port of the run; the run covers first through first + count - 1.
  std::uint16_t first = 0;
  std::vector<UniqueSocket> held;
};

// Makes up to 100 tries from a random base in 20000..60000, leaving room above for small counts.
// Each try binds `count` consecutive ports and starts over if any bind fails, closing those
// already bound as `all` is destroyed. For count 3 and held 2, it binds b, b+1 and b+2, keeps b
// and b+1, and closes b+2, which has just been seen free.
std::optional<PortRun> find_port_run(int family, int count, int held) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> base(20000, 60000);
  for (int attempt = 0; attempt < 100; ++attempt) {
    PortRun run;
    run.first = static_cast<std::uint16_t>(base(random));
    std::vector<UniqueSocket> all;
    for (int i = 0; i < count; ++i) {
      UniqueSocket socket = hold_port(family, static_cast<std::uint16_t>(run.first + i));
      if (!socket) break;
      all.push_back(std::move(socket));
    }
    if (static_cast<int>(all.size()) != count) continue;
    for (int i = 0; i < held; ++i) run.held.push_back(std::move(all[static_cast<std::size_t>(i)]));
    return run;  // the rest are closed again, so free
  }
  return std::nullopt;
}

// A bound socket is expected not to be inheritable by child processes and to be left in blocking
// mode.
void expect_not_inherited_blocking(NativeSocket socket) {
  EXPECT_FALSE(testing::socket_inheritable(socket));
  EXPECT_TRUE(testing::socket_blocking(socket));
}

// With b and b+1 held, an ascending search over b..b+2 must end on b+2.
TEST(UdpBind, SkipsHeldPortsInAscendingOrder) {
  auto run = find_port_run(AF_INET, 3, 2);
  ASSERT_TRUE(run);
  const auto bound = bind_udp_socket("127.0.0.1", run->first,
                                     static_cast<std::uint16_t>(run->first + 2));
  ASSERT_TRUE(bound) << bound.error().chain_text();
  EXPECT_EQ(bound->port, run->first + 2);
  expect_not_inherited_blocking(bound->socket.get());
}

// When every port in the range is held, the error names the address and the range as given.
TEST(UdpBind, AllHeldIsAnError) {
  auto run = find_port_run(AF_INET, 2, 2);
  ASSERT_TRUE(run);
  const auto last = static_cast<std::uint16_t>(run->first + 1);
  const auto bound = bind_udp_socket("127.0.0.1", run->first, last);
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().chain_text(), "no free UDP port on 127.0.0.1 in " +
                                            std::to_string(run->first) + ":" +
                                            std::to_string(last));
}

// A held 65535 as both ends of the range must give the plain no-free-port error.
TEST(UdpBind, HeldTopPortEndsTheSearch) {
  UniqueSocket held = hold_port(AF_INET, 65535);
  if (!held) GTEST_SKIP() << "port 65535 is in use elsewhere";
  const auto bound = bind_udp_socket("127.0.0.1", 65535, 65535);
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().chain_text(), "no free UDP port on 127.0.0.1 in 65535:65535");
}

// Port 0 lets the system choose, and the returned port is the real one, shown by the test's own
// bind on it failing.
TEST(UdpBind, PortZeroGivesTheRealPort) {
  const auto bound = bind_udp_socket("127.0.0.1", 0, 0);
  ASSERT_TRUE(bound) << bound.error().chain_text();
  EXPECT_NE(bound->port, 0);
  EXPECT_FALSE(hold_port(AF_INET, bound->port));  // really bound there
}

// The test is skipped when the IPv6 loopback cannot be bound. The brackets are removed before
// binding, so the socket is on ::1, but the error text keeps the address as given, brackets
// included.
TEST(UdpBind, BracketedIpv6) {
  if (!hold_port(AF_INET6, 0)) GTEST_SKIP() << "no IPv6 loopback";
  const auto bound = bind_udp_socket("[::1]", 0, 0);
  ASSERT_TRUE(bound) << bound.error().chain_text();
  sockaddr_storage storage{};
  socklen_t length = sizeof(storage);
  ASSERT_EQ(::getsockname(bound->socket.get(), reinterpret_cast<sockaddr*>(&storage), &length), 0);
  ASSERT_EQ(storage.ss_family, AF_INET6);
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage);
  EXPECT_EQ(std::memcmp(&v6->sin6_addr, &in6addr_loopback, sizeof(in6_addr)), 0);

  auto run = find_port_run(AF_INET6, 1, 1);
  ASSERT_TRUE(run);
  const auto taken = bind_udp_socket("[::1]", run->first, run->first);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().chain_text(), "no free UDP port on [::1] in " +
                                            std::to_string(run->first) + ":" +
                                            std::to_string(run->first));
}

TEST(UdpBind, NameGoesToTheResolver) {
  const auto bound = bind_udp_socket("localhost", 0, 0);
  ASSERT_TRUE(bound) << bound.error().chain_text();
  EXPECT_NE(bound->port, 0);
}

// The addresses 127.0.0.1 gives at a port, as a resolver would, noting each
// port it was asked for.
struct CountingResolver {
  // Ports in the order the binder asked for them.
  std::vector<std::uint16_t> asked;
  // The lambda captures this, so the CountingResolver must outlive every use of the returned
  // resolver. It answers each port with one IPv4 loopback address at that port.
  NameResolver resolver() {
    return [this](const std::string& host, std::uint16_t port) -> Result<std::vector<PeerAddress>> {
      EXPECT_EQ(host, "name.example");
      asked.push_back(port);
      sockaddr_in v4{};
      v4.sin_family = AF_INET;
      v4.sin_port = htons(port);
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      return std::vector{PeerAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4))};
    };
  }
};

// Brackets are stripped before resolving (the host must be "name.example"), and the name is
// resolved once per port tried: three calls for b, b+1 and b+2.
TEST(UdpBind, NameIsResolvedAgainForEveryPortTried) {
  auto run = find_port_run(AF_INET, 3, 2);
  ASSERT_TRUE(run);
  CountingResolver counting;
  const auto bound = bind_udp_socket("[name.example]", run->first,
                                     static_cast<std::uint16_t>(run->first + 2),
                                     counting.resolver());
  ASSERT_TRUE(bound) << bound.error().chain_text();
  EXPECT_EQ(bound->port, run->first + 2);
  EXPECT_EQ(counting.asked,
            (std::vector<std::uint16_t>{run->first, static_cast<std::uint16_t>(run->first + 1),
                                        static_cast<std::uint16_t>(run->first + 2)}));
  // Literals never go to the resolver.
  CountingResolver unused;
  // Results are discarded; only whether the resolver was asked matters, including for the bare
  // "::1".
  for (const char* literal : {"127.0.0.1", "[::1]", "::1"}) {
    (void)bind_udp_socket(literal, 0, 0, unused.resolver());
  }
  EXPECT_TRUE(unused.asked.empty());
}

TEST(UdpBind, AddressThatDoesNotResolveIsReportedAsSuch) {
  // An empty label fails inside the resolver, without a query on the network.
  for (const std::string address : {"999..1.1.1", "[999..1.1.1]"}) {
    // The message repeats the address as given, and the resolver's reason is its single, non-empty
    // cause.
    const auto bound = bind_udp_socket(address, 60001, 60999);
    ASSERT_FALSE(bound) << address;
    EXPECT_EQ(bound.error().message(), "cannot resolve bind address " + address);
    ASSERT_EQ(bound.error().causes().size(), 1u);
    EXPECT_FALSE(bound.error().causes().front().empty());
  }
}

// One outer pair is removed only when both brackets are present, so "[[::1]]" keeps its inner pair
// and a lone bracket is left as is.
TEST(UdpBind, StripBrackets) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"[::1]", "::1"}, {"[[::1]]", "[::1]"}, {"[]", ""}, {"[", "["},
      {"]", "]"},       {"::1", "::1"},       {"[::1", "[::1"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_brackets(in), out) << in;
}

// Twenty-two base64 characters without padding, and two calls must differ.
TEST(SessionKey, TwentyTwoBase64CharactersAndFresh) {
  const auto first = make_session_key();
  const auto second = make_session_key();
  ASSERT_TRUE(first && second);
  const std::regex shape("[A-Za-z0-9+/]{22}");
  EXPECT_TRUE(std::regex_match(*first, shape)) << *first;
  EXPECT_TRUE(std::regex_match(*second, shape)) << *second;
  EXPECT_NE(*first, *second);
}

// take_marker returns true only for the exact value "1" and then removes the variable; any other
// value is left in place and gives false, and an absent variable gives false.
TEST(Startup, RoleMarkerIsTakenOnlyWhenExactlyOne) {
  const std::pair<const char*, bool> cases[] = {{"1", true}, {"0", false}, {"yes", false},
                                                {"1 ", false}, {"", false}, {"11", false}};
  for (const auto& [value, taken] : cases) {
    set_process_env("QUENLAR_TEST_MARKER", value);
    EXPECT_EQ(take_marker("QUENLAR_TEST_MARKER"), taken) << value;
    EXPECT_EQ(process_env_value("QUENLAR_TEST_MARKER").has_value(), !taken) << value;
  }
  remove_process_env("QUENLAR_TEST_MARKER");
  EXPECT_FALSE(take_marker("QUENLAR_TEST_MARKER"));
}

TEST(Startup, AnnouncementAndBanner) {
  EXPECT_EQ(announcement_line(60001, "AAAAAAAAAAAAAAAAAAAAAA"),
            "VIVO CONNECT 60001 AAAAAAAAAAAAAAAAAAAAAA\n");
  const std::string banner = banner_line();
  EXPECT_TRUE(banner.starts_with(std::string(kNameAndVersion) + " (")) << banner;
  EXPECT_TRUE(banner.ends_with(")\n")) << banner;
  EXPECT_NE(banner.find("vivo-server"), std::string::npos);
}

// TERM is appended after the -l pairs even when they set TERM themselves, so a later TERM
// overrides the earlier one. 256 colours give xterm-256color, while 255 and 0 give xterm.
TEST(Startup, ShellEnvironmentEndsWithTermFromTheColourCount) {
  struct Case {
    std::uint32_t colors;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {256, {}, {{"TERM", "xterm-256color"}}},
      {255, {}, {{"TERM", "xterm"}}},
      {0, {}, {{"TERM", "xterm"}}},
      {256,
       {{"TERM", "vt100"}, {"A", "b"}},
       {{"TERM", "vt100"}, {"A", "b"}, {"TERM", "xterm-256color"}}},
  };
  for (const auto& c : cases) {
    Options options;
    options.colors = c.colors;
    options.env = c.pairs;
    EXPECT_EQ(shell_extra_environment(options), c.expected) << c.colors;
  }
}

// Each test gets its own temporary directory with a random suffix, retrying until create_directory
// reports a new one. It has a home subdirectory, and the two dynamic files and the fixed file all
// point inside it; TearDown removes the whole tree.
class MessageOfTheDay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {
      dir_ = std::filesystem::temp_directory_path() / ("quenlar-motd-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(dir_));
    std::filesystem::create_directory(dir_ / "home");
    files_.dynamic = {(dir_ / "run.dynamic").string(), (dir_ / "var.dynamic").string()};
    files_.fixed = (dir_ / "motd").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Binary mode keeps "\n" as written, so the line-ending conversion is what gets tested.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::optional<std::string> home() const { return (dir_ / "home").string(); }

  std::filesystem::path dir_;
  MotdFiles files_;
};

// The first dynamic file wins over the second when it exists, and the fixed file follows it. Each
// LF becomes CRLF even after a CR, so "b\r\n" becomes "b\r\r\n".
TEST_F(MessageOfTheDay, JoinsTheTwoPartsWithCrLf) {
  write("run.dynamic", "a\nb\r\n");
  write("var.dynamic", "never read\n");
  write("motd", "c\n");
  EXPECT_EQ(read_message_of_the_day(false, home(), files_), "a\r\nb\r\r\nc\r\n");
}

// The second dynamic file is used when the first is missing or cannot be read, here because it is
// a directory.
TEST_F(MessageOfTheDay, FallsBackToTheSecondDynamicFile) {
  write("var.dynamic", "v\n");
  EXPECT_EQ(read_message_of_the_day(false, home(), files_), "v\r\n");
  std::filesystem::create_directory(dir_ / "run.dynamic");  // cannot be read
  EXPECT_EQ(read_message_of_the_day(false, home(), files_), "v\r\n");
}

// An empty but readable first file is still chosen, so var.dynamic is skipped and the result is
// just "m", with no line ending added.
TEST_F(MessageOfTheDay, AnEmptyReadableFirstFileIsTheFirstPart) {
  write("run.dynamic", "");
  write("var.dynamic", "v\n");
  write("motd", "m");
  EXPECT_EQ(read_message_of_the_day(false, home(), files_), "m");
}

// Missing files and all-empty files both give nullopt, not an empty string.
TEST_F(MessageOfTheDay, NoneWhenEmptyOrMissing) {
  EXPECT_EQ(read_message_of_the_day(false, home(), files_), std::nullopt);
  write("run.dynamic", "");
  write("motd", "");
  EXPECT_EQ(read_message_of_the_day(false, home(), files_), std::nullopt);
}

// The message is suppressed by a command (true), by no home, or by a .hushlogin in home, and also
// when home ends in a slash.
TEST_F(MessageOfTheDay, NotWithACommandWithoutHomeOrWithHushlogin) {
  write("motd", "m\n");
  EXPECT_EQ(read_message_of_the_day(true, home(), files_), std::nullopt);
  EXPECT_EQ(read_message_of_the_day(false, std::nullopt, files_), std::nullopt);
  write("home/.hushlogin", "");
  EXPECT_EQ(read_message_of_the_day(false, home(), files_), std::nullopt);
  EXPECT_EQ(read_message_of_the_day(false, home().value() + "/", files_), std::nullopt);
}

// A trailing separator on home is not doubled, and backslash paths are checked only where
// backslash is the separator.
TEST(MessageOfTheDayText, HushloginPathAndLineFeeds) {
  const std::string separator(1, kPathSeparator);
  EXPECT_EQ(hushlogin_path("/home/u"), "/home/u" + separator + ".hushlogin");
  EXPECT_EQ(hushlogin_path("/home/u/"), "/home/u/.hushlogin");
  EXPECT_EQ(hushlogin_path("/"), "/.hushlogin");
  if (kPathSeparator == '\\') {
    EXPECT_EQ(hushlogin_path("C:\\Users\\u"), "C:\\Users\\u\\.hushlogin");
    EXPECT_EQ(hushlogin_path("C:\\"), "C:\\.hushlogin");
  }
  EXPECT_EQ(lf_to_crlf("a\nb\r\n\n"), "a\r\nb\r\r\n\r\n");
  // The embedded NUL is kept, so the conversion goes by length, not by C-string end.
  EXPECT_EQ(lf_to_crlf(std::string("\0\n", 2)), std::string("\0\r\n", 3));
}

}  // namespace
}  // namespace quenlar
