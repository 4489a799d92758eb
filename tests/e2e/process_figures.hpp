#pragma once
// Figures of a running process from /proc: its files, resident memory,
// threads, open descriptors and CPU time.

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlar::e2e {

inline std::string proc_file(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The number a line of /proc/<pid>/<file> gives after its name; none when
// unreadable.
inline std::optional<std::uint64_t> proc_number(pid_t pid, const char* file, std::string_view name) {
  std::istringstream lines(proc_file(pid, file));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with(name)) return std::stoull(line.substr(name.size()));
  }
  return std::nullopt;
}

// The number a line of /proc/<pid>/status gives after its name (such as
// "VmRSS:", in KiB, or "Threads:"); none when unreadable.
inline std::optional<std::uint64_t> status_number(pid_t pid, std::string_view name) {
  return proc_number(pid, "status", name);
}

// Resident memory in KiB (VmRSS of /proc/<pid>/status); none when unreadable.
inline std::optional<std::uint64_t> resident_kib(pid_t pid) { return status_number(pid, "VmRSS:"); }

// The number of threads (Threads of /proc/<pid>/status); none when unreadable.
inline std::optional<std::uint64_t> thread_count(pid_t pid) { return status_number(pid, "Threads:"); }

// The process's open descriptors, in order, each as its number and what it
// refers to without the inode ("3 socket:", "5 /dev/ptmx"); empty when the
// process is gone.
inline std::vector<std::string> open_descriptors(pid_t pid) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code error;
  const auto folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code unreadable;
    found.emplace_back(std::stoi(entry.path().filename().string()),
                       std::filesystem::read_symlink(entry.path(), unreadable).string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> targets;
  for (const auto& [fd, target] : found) {
    targets.push_back(std::to_string(fd) + " " + target.substr(0, target.find('[')));
  }
  return targets;
}

// User plus system CPU time in clock ticks (fields 14 and 15 of
// /proc/<pid>/stat, all threads); none when unreadable.
inline std::optional<std::uint64_t> cpu_ticks(pid_t pid) {
  const std::string stat = proc_file(pid, "stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Fields from the state (3) up to stime (15).
  std::uint64_t utime = 0;
  std::uint64_t stime = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stoull(field);
    if (number == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

}  // namespace quenlar::e2e
