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

namespace quenlar {
namespace {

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

// The helper the library runs: Debian installs it in a "utempter" folder
// beside the library.
fs::path helper_path() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&::utempter_add_record), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  return fs::path(info.dli_fname).parent_path() / "utempter" / "utempter";
}

// Makes the utmp file as systemd-tmpfiles does at boot (root:utmp, 0664). It
// is made aside and linked into place, so that tests running at the same
// time never see it half made; it stays, as they may be using it.
std::string make_utmp() {
  const fs::path target = _PATH_UTMP;
  const fs::path aside = fs::path(target).replace_filename(
      "utmp.quenlar-test-" + std::to_string(::getpid()));
  const UniqueFd fd(::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664));
  if (!fd) return "create " + aside.string() + ": " + std::strerror(errno);
  const group* utmp_group = ::getgrnam("utmp");
  const gid_t gid = utmp_group != nullptr ? utmp_group->gr_gid : 0;
  std::string failure;
  if (::fchown(fd.get(), 0, gid) != 0 || ::fchmod(fd.get(), 0664) != 0) {
    failure = "set owner and mode of " + aside.string() + ": " + std::strerror(errno);
  } else if (::link(aside.c_str(), target.c_str()) != 0 && errno != EEXIST) {
    failure = "link " + target.string() + ": " + std::strerror(errno);
  }
  ::unlink(aside.c_str());
  return failure;
}

// The line `who` prints for the terminal ("root pts/3 2026-01-02 03:04
// (host)"), without its line end; empty when it prints none.
std::string who_line(const std::string& terminal) {
  const std::string line_name = fs::path(terminal).lexically_relative("/dev").string();
  std::unique_ptr<FILE, int (*)(FILE*)> who(::popen("who", "r"), ::pclose);
  if (!who) return {};
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, who.get()) != nullptr) {
    std::string line(buffer);
    if (line.ends_with('\n')) line.pop_back();
    std::istringstream fields(line);
    std::string user;
    std::string name;
    fields >> user >> name;
    if (name == line_name) return line;
  }
  return {};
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
    const fs::path helper = helper_path();
    if (helper.empty() || ::access(helper.c_str(), X_OK) != 0) {
      GTEST_SKIP() << "the utempter helper " << helper
                   << " is missing (scripts/install-deps installs libutempter-dev)";
    }
    if (!fs::exists(_PATH_UTMP)) {
      if (::geteuid() != 0) {
        GTEST_SKIP() << _PATH_UTMP << " is missing (systemd-tmpfiles makes it at boot),"
                     << " and only root can make it";
      }
      const std::string failure = make_utmp();
      ASSERT_EQ(failure, "");
    }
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
  ::utempter_set_helper("/nonexistent/utempter");
  auto made = record(host);
  ::utempter_set_helper(installed.c_str());
  ASSERT_FALSE(made.has_value());
  EXPECT_TRUE(made.error().chain_text().ends_with("the utempter helper is missing or failed"));
  char name[64] = {};
  ASSERT_EQ(::ptsname_r(pair_.master.get(), name, sizeof name), 0);
  // A session killed earlier on the same terminal may have left its line.
  EXPECT_FALSE(who_line(name).ends_with("(" + host + ")"));
}

}  // namespace
}  // namespace quenlar
