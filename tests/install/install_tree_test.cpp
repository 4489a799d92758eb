// `cmake --install` of the build tree, as `make install` runs it, puts the
// server and its manual page under DESTDIR and the prefix and nothing else;
// the installed program runs from there; and the uninstall script of
// `make uninstall` takes away exactly what was installed, leaving an empty
// tree, while files of other programs stay.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "src/common/version.hpp"
#include "tests/e2e/startup_process.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace quenlar::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPrefix = "/usr/local";

SpawnOptions in_destdir(const TempDir& destdir) {
  SpawnOptions options;
  options.env = {{"DESTDIR", destdir.path().string()}};
  return options;
}

Finished install(const TempDir& destdir, std::vector<std::string> component = {}) {
  std::vector<std::string> command = {QUENLAR_CMAKE, "--install", QUENLAR_BUILD_DIR, "--prefix",
                                      kPrefix};
  command.insert(command.end(), component.begin(), component.end());
  return run_program(command, in_destdir(destdir), 60s);
}

Finished uninstall(const TempDir& destdir) {
  return run_program({QUENLAR_CMAKE, "-DBUILD_DIR=" QUENLAR_BUILD_DIR, "-DPREFIX=" + kPrefix, "-P",
                      QUENLAR_UNINSTALL_SCRIPT},
                     in_destdir(destdir), 60s);
}

// The folders of the paths, up to the top of the tree.
std::set<std::string> with_folders(const std::set<std::string>& paths) {
  std::set<std::string> entries = paths;
  for (fs::path path : paths) {
    while (path.has_parent_path()) {
      path = path.parent_path();
      entries.insert(path.string() + "/");
    }
  }
  return entries;
}

struct Case {
  const char* name;
  bool link;                      // the vivo-server link installed too
  std::set<std::string> foreign;  // files of other programs, made after the install
};

TEST(InstallTree, HoldsTheServerAndItsPageAndUninstallTakesThemAway) {
  const Case cases[] = {
      {"the server, its page and the link", true, {}},
      {"beside files of other programs", false,
       {"usr/local/bin/vivo-server", "usr/local/share/man/man1/other.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir destdir;
    const auto installed = install(destdir);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    std::set<std::string> files = {"usr/local/bin/quenlar", "usr/local/share/man/man1/quenlar.1"};
    if (c.link) {
      const auto linked = install(destdir, {"--component", "vivo-server-link"});
      ASSERT_EQ(linked.status, 0) << linked.out << linked.err;
      files.insert("usr/local/bin/vivo-server");
      EXPECT_EQ(fs::read_symlink(destdir / "usr/local/bin/vivo-server"), "quenlar");
    }
    EXPECT_EQ(entries_under(destdir.path()), with_folders(files));
    EXPECT_EQ(fs::status(destdir / "usr/local/bin/quenlar").permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(fs::status(destdir / "usr/local/share/man/man1/quenlar.1").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);

    // It needs nothing of the source or build tree.
    const auto version = run_program({destdir / "usr/local/bin/quenlar", "--version"});
    EXPECT_EQ(version.out, std::string(kNameAndVersion) + "\n");

    for (const auto& file : c.foreign) write_file(destdir / file, "another program's\n");
    const auto removed = uninstall(destdir);
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_TRUE(fs::is_directory(destdir.path()));
    EXPECT_EQ(entries_under(destdir.path()), with_folders(c.foreign)) << removed.out;
  }
}

}  // namespace
}  // namespace quenlar::e2e
