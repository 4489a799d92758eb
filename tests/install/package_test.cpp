// The Debian package CPack makes from this build tree: its files with their
// modes and owner, its control fields with the version's Debian revision and
// the dependencies shlibdeps found, the manual page compressed as Debian
// wants it, a stripped program that runs from wherever the package is
// unpacked and carries every hardening feature, and nothing at all from
// lintian.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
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

// hardening-check prints one line per feature, and each must be "yes" but
// for two that it cannot see in this program:
// - stack-clash protection, which it recognises only by the probe loop of a
//   dynamic stack allocation, and this program makes none; the probes of
//   its large fixed frames (a page subtracted, then touched) show it;
// - control-flow protection, whose mark the linker gives a program only when
//   every object carries it, and the C library's start files of this
//   system do not; the landing pads at the program's own functions show it
//   (a program compiled without it has but the start files' two).
void expect_hardened(const std::string& program) {
  const auto hardening_check = find_on_path("hardening-check");
  ASSERT_TRUE(hardening_check) << "hardening-check is not installed; scripts/install-deps "
                                  "installs devscripts";
  const auto report = run_program({*hardening_check, "--nocfprotection", program});
  EXPECT_EQ(report.status, 0) << report.out << report.err;
  const auto objdump = find_on_path("objdump");
  ASSERT_TRUE(objdump);
  const std::string code = run_program({*objdump, "-d", "--no-show-raw-insn", program}, {}, 60s).out;
  const auto count = [&](const std::regex& pattern) {
    return std::distance(std::sregex_iterator(code.begin(), code.end(), pattern),
                         std::sregex_iterator());
  };
  constexpr long kLandingPadsAtLeast = 100;

  std::istringstream lines(report.out);
  std::string line;
  std::getline(lines, line);  // the file's name
  int features = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    ++features;
    if (line.starts_with(" Stack clash protection: unknown")) {
      EXPECT_GT(count(std::regex(R"(sub +\$0x1000,%rsp\n[^\n]*orq +\$0x0,\(%rsp\))")), 0)
          << line;
    } else if (line.starts_with(" Control flow integrity: no")) {
      EXPECT_GE(count(std::regex(R"(\tendbr64)")), kLandingPadsAtLeast) << line;
    } else {
      EXPECT_TRUE(line.ends_with(": yes") || line.find(": yes (") != std::string::npos) << line;
    }
  }
  EXPECT_EQ(features, 7) << report.out;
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
  const std::string package_version = std::string(kVersion) + "-" QUENLAR_DEBIAN_REVISION;
  const std::string deb = out / ("quenlar_" + package_version + "_" + arch + ".deb");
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
      {"./usr/share/lintian/", dir},
      {"./usr/share/lintian/overrides/", dir},
      {"./usr/share/lintian/overrides/quenlar", file},
      {"./usr/share/man/", dir},
      {"./usr/share/man/man1/", dir},
      {"./usr/share/man/man1/quenlar.1.gz", file},
  };
  EXPECT_EQ(listed_entries(run_program({*dpkg_deb, "-c", deb}).out), expected);

  auto fields = control_fields(run_program({*dpkg_deb, "-I", deb}).out);
  EXPECT_EQ(fields["Package"], "quenlar");
  EXPECT_EQ(fields["Version"], package_version);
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

  // The changelog names the package's version, revision included.
  const auto changelog = run_program({find_on_path("gzip").value_or("/bin/gzip"), "-dc",
                                      root / "usr/share/doc/quenlar/changelog.Debian.gz"});
  EXPECT_TRUE(changelog.out.starts_with("quenlar (" + package_version + ") ")) << changelog.out;

  // A sanitizer build keeps its own flags: hardening is the optimised
  // build's, and only lintian's errors and warnings apply to the rest.
  const auto lintian = find_on_path("lintian");
  ASSERT_TRUE(lintian) << "lintian is not installed; scripts/install-deps installs it";
  if (!QUENLAR_HARDENED_BUILD) {
    const auto lint = run_program({*lintian, deb}, {}, 240s);
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out, "") << lint.err;
    return;
  }
  expect_hardened(root / "usr/bin/quenlar");
  // Not an error, not a warning, and not even an informational tag.
  const auto lint = run_program({*lintian, "-I", deb}, {}, 240s);
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out, "") << lint.err;
}

}  // namespace
}  // namespace quenlar::e2e
