// The Debian package CPack makes from this build tree: its files with their
// modes and owner, its control fields with the dependencies shlibdeps found,
// the manual page compressed as Debian wants it, a stripped program that runs
// from wherever the package is unpacked, and no error from lintian.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "src/common/version.hpp"
#include "tests/e2e/startup_process.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace quenlar::e2e {
namespace {

namespace fs = std::filesystem;

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// "mode owner" of each path that `dpkg-deb -c` lists.
std::map<std::string, std::string> listed_entries(const std::string& listing) {
  std::map<std::string, std::string> entries;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    if (fields >> mode >> owner >> size >> date >> time >> path) entries[path] = mode + " " + owner;
  }
  return entries;
}

// The control fields that `dpkg-deb -I` shows, by name; a field's
// continuation lines are left out.
std::map<std::string, std::string> control_fields(const std::string& info) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    if (line.size() < 2 || line[0] != ' ' || line[1] == ' ' || colon == std::string::npos) continue;
    fields[line.substr(1, colon - 1)] = line.substr(colon + 2);
  }
  return fields;
}

TEST(DebianPackage, HoldsTheServerAndItsPagesAndRunsWhereverItIsUnpacked) {
  const auto dpkg_deb = find_on_path("dpkg-deb");
  if (!dpkg_deb || !find_on_path("dpkg-shlibdeps")) {
    GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is not installed; scripts/install-deps installs "
                    "dpkg-dev";
  }
  const TempDir out;
  const auto built = run_program(
      {QUENLAR_CPACK, "--config", QUENLAR_BUILD_DIR "/CPackConfig.cmake", "-B", out.path()}, {},
      120s);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const std::string arch = first_line(run_program({"/usr/bin/dpkg", "--print-architecture"}).out);
  const std::string deb = out / ("quenlar_" + std::string(kVersion) + "_" + arch + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << built.out;

  const std::string dir = "drwxr-xr-x root/root";
  const std::string file = "-rw-r--r-- root/root";
  const std::map<std::string, std::string> expected = {
      {"./usr/", dir},
      {"./usr/bin/", dir},
      {"./usr/bin/quenlar", "-rwxr-xr-x root/root"},
      {"./usr/share/", dir},
      {"./usr/share/doc/", dir},
      {"./usr/share/doc/quenlar/", dir},
      {"./usr/share/doc/quenlar/changelog.Debian.gz", file},
      {"./usr/share/doc/quenlar/copyright", file},
      {"./usr/share/man/", dir},
      {"./usr/share/man/man1/", dir},
      {"./usr/share/man/man1/quenlar.1.gz", file},
  };
  EXPECT_EQ(listed_entries(run_program({*dpkg_deb, "-c", deb}).out), expected);

  auto fields = control_fields(run_program({*dpkg_deb, "-I", deb}).out);
  EXPECT_EQ(fields["Package"], "quenlar");
  EXPECT_EQ(fields["Version"], kVersion);
  EXPECT_EQ(fields["Architecture"], arch);
  EXPECT_EQ(fields["Section"], "net");
  EXPECT_EQ(fields["Priority"], "optional");
  EXPECT_NE(fields["Maintainer"], "");
  EXPECT_NE(fields["Description"], "");
  // From shlibdeps: every program needs the C library, and this one libcrypto.
  EXPECT_NE(fields["Depends"].find("libc6"), std::string::npos) << fields["Depends"];
  EXPECT_NE(fields["Depends"].find("libssl"), std::string::npos) << fields["Depends"];

  const TempDir root;
  ASSERT_EQ(run_program({*dpkg_deb, "-x", deb, root.path()}).status, 0);
  const auto version = run_program({root / "usr/bin/quenlar", "--version"});
  EXPECT_EQ(version.out, std::string(kNameAndVersion) + "\n");
  if (const auto file_program = find_on_path("file")) {
    const auto kind = run_program({*file_program, "-b", root / "usr/bin/quenlar"}).out;
    EXPECT_NE(kind.find(", stripped"), std::string::npos) << kind;
  }

  // gzip -9n: the best compression flag, and neither a file name nor a time
  // in the header, so the same page always gives the same bytes.
  const std::string page = read_file(root / "usr/share/man/man1/quenlar.1.gz");
  ASSERT_GT(page.size(), 10u);
  EXPECT_EQ(page.substr(0, 4), std::string("\x1f\x8b\x08\x00", 4)) << "gzip with no file name";
  EXPECT_EQ(page.substr(4, 5), std::string("\0\0\0\0\x02", 5)) << "no time, best compression";
  const auto unzipped = run_program({find_on_path("gzip").value_or("/bin/gzip"), "-dc",
                                     root / "usr/share/man/man1/quenlar.1.gz"});
  EXPECT_EQ(unzipped.out, read_file(QUENLAR_MANUAL_PAGE));

  if (const auto lintian = find_on_path("lintian")) {
    const auto lint = run_program({*lintian, deb}, {}, 240s);
    EXPECT_EQ(lint.status, 0) << "lintian found errors:\n" << lint.out << lint.err;
  }
}

}  // namespace
}  // namespace quenlar::e2e
