/*
 * Gets the independent emulator ready and runs cases through it. prepare_oracle checks for Node,
 * locks the work folder, copies the package files and replay scripts from the source folder, and
 * runs npm ci only when the package is absent or its lock file differs. run_oracle writes every
 * case as one JSON array, with chunks in padded base64, runs replay.js on that file, and parses
 * the answer. The answer must be an array with one entry per case. Both return an empty string on
 * success, else the reason.
 */
#include "tests/xterm/oracle.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vivo-core/src/base64.hpp"

namespace quenlar::xterm {

namespace {

namespace fs = std::filesystem;

const fs::path kSource = QUENLAR_XTERM_SOURCE_DIR;
const fs::path kWork = QUENLAR_XTERM_WORK_DIR;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Holds an exclusive lock on the work folder while the package is checked
// and installed, so test processes running side by side install it once.
class FolderLock {
 public:
  // The lock lasts from construction until the destructor closes the descriptor; if open fails, no
  // lock is taken and the install goes on unlocked.
  explicit FolderLock(const fs::path& file) : fd_(::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string padded_base64(std::string_view bytes) {
  std::string out = base64_encode_unpadded(bytes);
  // Pads to a multiple of four characters: 5 bytes give 7 characters, and (4 - 7 % 4) % 4 = 1 '=';
  // a length already divisible by four gets (4 - 0) % 4 = 0.
  out.append((4 - out.size() % 4) % 4, '=');
  return out;
}

std::string prepare_oracle() {
  if (std::system("node --version > /dev/null 2>&1") != 0) {
    return "node is not installed (scripts/install-deps installs Node and npm)";
  }
  std::error_code ec;
  fs::create_directories(kWork, ec);
  if (ec) return "cannot create " + kWork.string();
  FolderLock lock(kWork / ".lock");
  // This must be read before the copy below overwrites the work folder's lock file; a
  // byte-for-byte match plus the package's manifest skips npm ci.
  const bool installed = fs::exists(kWork / "node_modules/@xterm/headless/package.json") &&
                         read_file(kWork / "package-lock.json") == read_file(kSource / "package-lock.json");
  // The files are copied on every call, even when installed, so edited scripts reach the work
  // folder without a reinstall.
  for (const char* name : {"package.json", "package-lock.json", "read_stdin.js", "replay.js", "replay_lines.js"}) {
    fs::copy_file(kSource / name, kWork / name, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::string("cannot copy ") + name;
  }
  if (installed) return {};
  const std::string cmd = "cd '" + kWork.string() + "' && npm ci --no-audit --no-fund --silent > npm.log 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    return "npm ci of the pinned package failed (offline, or npm missing?):\n" + read_file(kWork / "npm.log");
  }
  return {};
}

std::string oracle_work_dir() { return kWork.string(); }

std::string run_oracle(const std::vector<OracleCase>& cases, Json& results) {
  std::string input = "[";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) input += ',';
    input += "{\"cols\":" + std::to_string(cases[i].cols) + ",\"rows\":" + std::to_string(cases[i].rows) +
             ",\"chunks\":[";
    for (std::size_t k = 0; k < cases[i].chunks.size(); ++k) {
      if (k > 0) input += ',';
      input += '"' + padded_base64(cases[i].chunks[k]) + '"';
    }
    input += "]}";
  }
  input += "]";
  // The process id keeps test processes sharing the work folder from overwriting each other's
  // input and output files.
  const std::string stem = (kWork / ("run-" + std::to_string(::getpid()))).string();
  {
    std::ofstream in(stem + ".in", std::ios::binary);
    in << input;
  }
  const std::string cmd = "node '" + (kWork / "replay.js").string() + "' < '" + stem + ".in' > '" + stem +
                          ".out' 2> '" + stem + ".err'";
  const int rc = std::system(cmd.c_str());
  const std::string out = read_file(stem + ".out");
  const std::string err = read_file(stem + ".err");
  std::error_code ec;
  // The temporary files are removed before the exit code is checked, so a failed run leaves none
  // behind.
  for (const char* ext : {".in", ".out", ".err"}) fs::remove(stem + ext, ec);
  if (rc != 0) return "replay.js failed: " + err;
  bool ok = false;
  results = parse_json(out, ok);
  // The size check lets callers index results by case number.
  if (!ok || results.kind != Json::Kind::Array || results.items.size() != cases.size()) {
    return "unreadable answer from replay.js: " + out.substr(0, 200);
  }
  return {};
}

}  // namespace quenlar::xterm
