// The runtime folder: where it is, and that it is refused whenever someone
// other than its user could reach the sockets in it.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "src/control/runtime_dir.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace quenlar {
namespace {

// A non-empty override variable wins. Otherwise an absolute XDG_RUNTIME_DIR gets a quenlar folder,
// without doubling a trailing slash. A relative one, an empty override or nothing at all falls
// back to /tmp with the uid appended, 7 here.
TEST(RuntimeDir, TheFirstThatApplies) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {{{"QUENLAR_RUNTIME_DIR", "/x/q"}, {"XDG_RUNTIME_DIR", "/run/user/7"}}, "/x/q"},
      {{{"XDG_RUNTIME_DIR", "/run/user/7"}}, "/run/user/7/quenlar"},
      {{{"XDG_RUNTIME_DIR", "/run/user/7/"}}, "/run/user/7/quenlar"},
      {{{"XDG_RUNTIME_DIR", "relative"}}, "/tmp/quenlar-7"},
      {{{"QUENLAR_RUNTIME_DIR", ""}}, "/tmp/quenlar-7"},
      {{}, "/tmp/quenlar-7"},
  };
  for (const Case& c : cases) {
    const EnvReader env = [&](std::string_view name) -> std::optional<std::string> {
      const auto found = c.env.find(std::string(name));
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(runtime_dir_path(env, 7), c.expected);
  }
}

// prepare_runtime_dir creates a missing folder with mode 0700 and checks an existing one; each
// refusal names the path and then its reason.
TEST(RuntimeDir, MadePrivateAndRefusedWhenOthersCouldReachIt) {
  const e2e::TempDir scratch("quenlar-runtime");
  const uid_t uid = ::getuid();
  const std::string made = scratch / "made";
  ASSERT_TRUE(prepare_runtime_dir(made, uid).has_value());
  struct stat info {};
  ASSERT_EQ(::stat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  const std::string open = scratch / "open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  // chmod follows mkdir because the process umask can clear bits asked of mkdir, and the case
  // needs exactly 0710.
  ASSERT_EQ(::chmod(open.c_str(), 0710), 0);
  const std::string file = scratch.write("file", "x");
  const std::string link = scratch / "link";
  ASSERT_EQ(::symlink(made.c_str(), link.c_str()), 0);
  const std::string missing_parent = scratch / "no/such";

  struct Case {
    std::string path;
    uid_t uid;
    std::string why;
  };
  // A wrong owner is tested by asking for uid + 1 on a folder the test owns. A missing parent
  // surfaces the system error text with its errno number.
  const Case cases[] = {
      {open, uid, "gives access to group or others (mode 0710; it must be 0700)"},
      {file, uid, "is not a folder"},
      {link, uid, "is a symbolic link"},
      {made, uid + 1, "is owned by uid " + std::to_string(uid) + ", not by uid " +
                          std::to_string(uid + 1)},
      {missing_parent, uid, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    const auto prepared = prepare_runtime_dir(c.path, c.uid);
    ASSERT_FALSE(prepared.has_value()) << c.path;
    EXPECT_EQ(prepared.error().chain_text(), "runtime folder " + c.path + ": " + c.why);
  }
}

TEST(RuntimeDir, ASocketPathMustFit) {
  EXPECT_EQ(control_socket_path("/run/q", 42), "/run/q/42");
  EXPECT_EQ(control_socket_path("/run/q/", 42), "/run/q/42");
  // One slash and 120 bytes of folder before the pid are more than the sockaddr_un path field
  // holds, so no path is returned.
  EXPECT_FALSE(control_socket_path("/" + std::string(120, 'd'), 42).has_value());
}

}  // namespace
}  // namespace quenlar
