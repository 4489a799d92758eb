// Login records: the host text, and records written, changed and removed by
// the real utempter helper, read back with `who`.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utempter.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "src/control/login_record.hpp"
#include "src/pty/posix_child.hpp"
#include "tests/e2e/login_records.hpp"

namespace quenlar {
namespace {

using e2e::helper_path;
using e2e::who_line;

namespace fs = std::filesystem;

struct HostTextCase {
  const char* what;
  std::optional<std::string_view> client;
  std::string expected;
};

TEST(LoginRecordHost, SaysWhetherAClientIsAttached) {
  // A client text long enough to pass the field, with a two-byte sequence
  // across its end: the text stops before the sequence.
  const std::string long_client = std::string(255, 'a') + "\xc3\xa9";
  const HostTextCase cases[] = {
      {"detached", std::nullopt, "quenlar [4321]"},
      {"IPv4 client", "192.0.2.7:60001", "192.0.2.7:60001 via quenlar [4321]"},
      {"IPv6 client", "[2001:db8::1]:60001", "[2001:db8::1]:60001 via quenlar [4321]"},
      {"over-long", long_client, std::string(255, 'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(login_host_text(4321, c.client), c.expected) << c.what;
  }
}

struct FitCase {
  const char* what;
  std::string host;
  std::size_t kept;  // bytes of the start that remain
};

TEST(LoginRecordHost, LongTextIsCutBetweenSequencesToFitTheField) {
  const std::string euro = "\xe2\x82\xac";
  const std::string emoji = "\xf0\x9f\x99\x82";
  const FitCase cases[] = {
      {"short", "quenlar [1]", 11},
      {"exactly the field", std::string(256, 'x'), 256},
      {"one byte over", std::string(257, 'x'), 256},
      {"two-byte sequence across the end", std::string(255, 'x') + "\xc3\xa9", 255},
      {"three-byte sequence ending at the end", std::string(253, 'x') + euro, 256},
      {"three-byte sequence across the end", std::string(254, 'x') + euro + "y", 254},
      {"four-byte sequence across the end", std::string(253, 'x') + emoji, 253},
      {"stray continuation bytes count one each", std::string(255, 'x') + "\x80\x80", 256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_login_host(c.host), c.host.substr(0, c.kept)) << c.what;
  }
}

TEST(LoginRecordStart, RefusesADescriptorThatIsNoTerminalMaster) {
  auto none = LoginRecord::create(UniqueFd(), "quenlar [1]");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().chain_text(), "login record: no pseudo terminal");

  auto null_device = LoginRecord::create(UniqueFd(::open("/dev/null", O_RDWR | O_CLOEXEC)), "x");
  ASSERT_FALSE(null_device.has_value());
  EXPECT_TRUE(null_device.error().chain_text().starts_with("login record: "))
      << null_device.error().chain_text();
}

std::string user_name() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_name : "";
}

// A pseudo terminal of the test's own, kept open for the whole test so that
// no test running at the same time gets its name, and a record on it.
class LoginRecordWho : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = e2e::login_records_unavailable(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    ASSERT_EQ(e2e::make_utmp_if_missing(), "");
    auto pair = open_pty_pair(80, 24);
    ASSERT_TRUE(pair.has_value()) << pair.error().chain_text();
    pair_ = std::move(*pair);
  }

  // A record of the test's terminal, on a duplicate of its master.
  Result<LoginRecord> record(const std::string& host) const {
    return LoginRecord::create(UniqueFd(::fcntl(pair_.master.get(), F_DUPFD_CLOEXEC, 0)), host);
  }

  PtyPair pair_;
};

TEST_F(LoginRecordWho, ShowsTheHostTextAsItChangesUntilTheRecordGoes) {
  const std::string detached = login_host_text(::getpid(), std::nullopt);
  const std::string attached = login_host_text(::getpid(), "192.0.2.7:60001");
  std::string terminal;
  {
    auto made = record(detached);
    ASSERT_TRUE(made.has_value()) << made.error().chain_text();
    LoginRecord& login = *made;
    terminal = login.terminal();
    std::string line = who_line(terminal);
    EXPECT_TRUE(line.starts_with(user_name() + " ")) << line;
    EXPECT_TRUE(line.ends_with("(" + detached + ")")) << line;

    ASSERT_TRUE(login.update(attached).has_value());
    line = who_line(terminal);
    EXPECT_TRUE(line.ends_with("(" + attached + ")")) << line;
    EXPECT_TRUE(login.update(attached).has_value());  // unchanged: nothing to write
  }
  EXPECT_EQ(who_line(terminal), "");
}

TEST_F(LoginRecordWho, ARefusedTextKeepsTheRecordAsItWas) {
  const std::string detached = login_host_text(::getpid(), std::nullopt);
  auto made = record(detached);
  ASSERT_TRUE(made.has_value()) << made.error().chain_text();
  LoginRecord& login = *made;
  // The helper takes printable ASCII only.
  const auto refused = login.update("tab\there");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain_text(),
            "login record for " + login.terminal() + ": the utempter helper is missing or failed");
  EXPECT_TRUE(who_line(login.terminal()).ends_with("(" + detached + ")"));
  // The next change writes again.
  ASSERT_TRUE(login.update(detached).has_value());
  EXPECT_TRUE(who_line(login.terminal()).ends_with("(" + detached + ")"));
}

TEST_F(LoginRecordWho, AMissingHelperIsAnErrorAndNoRecord) {
  // The library keeps the helper's path and does not copy it.
  static const std::string installed = helper_path().string();
  const std::string host = login_host_text(::getpid(), std::nullopt);
  char name[64] = {};
  ASSERT_EQ(::ptsname_r(pair_.master.get(), name, sizeof name), 0);
  // A session killed earlier on the same terminal may have left its line,
  // even with this host text (process ids come round again): no record
  // means the terminal's line stays as it was.
  const std::string before = who_line(name);
  ::utempter_set_helper("/nonexistent/utempter");
  auto made = record(host);
  ::utempter_set_helper(installed.c_str());
  ASSERT_FALSE(made.has_value());
  EXPECT_TRUE(made.error().chain_text().ends_with("the utempter helper is missing or failed"));
  EXPECT_EQ(who_line(name), before);
}

}  // namespace
}  // namespace quenlar
