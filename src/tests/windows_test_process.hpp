#pragma once
// Windows test support: starting a program of the build (quenlar.exe beside
// the test program) with its standard output and error on pipes, and
// reading them with a deadline.

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "src/common/unique_handle.hpp"

namespace quenlar::testing {

// quenlar.exe, built beside the test program.
std::string program_beside_tests(const std::string& name = "quenlar.exe");

// A child with standard input from the null device and standard output and
// error on pipes, which are all it inherits; ended (TerminateProcess) and
// waited for when it goes. `suspended`: started with its first thread held
// (to put it in a job first).
class TestProcess {
 public:
  static std::optional<TestProcess> start(const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          bool suspended = false);
  TestProcess(TestProcess&&) = default;
  TestProcess& operator=(TestProcess&&) = default;
  ~TestProcess();

  NativeHandle process() const { return process_.get(); }
  NativeHandle thread() const { return thread_.get(); }
  std::uint32_t id() const { return id_; }

  // Standard output up to and including its first line feed, or what came
  // before the deadline or the end.
  std::string read_stdout_line(std::chrono::milliseconds limit);
  // Everything on standard output and standard error until both end, or
  // until the deadline (the child is then ended).
  struct Output {
    std::string out;
    std::string err;
    bool ended = false;  // both ended before the deadline
  };
  Output read_to_end(std::chrono::milliseconds limit);
  // The exit code once the child has ended, within the deadline.
  std::optional<std::uint32_t> wait(std::chrono::milliseconds limit);

 private:
  TestProcess() = default;

  UniqueHandle process_;
  UniqueHandle thread_;
  std::uint32_t id_ = 0;
  UniqueHandle out_;
  UniqueHandle err_;
  std::string out_kept_;  // read past the line read_stdout_line gave
};

}  // namespace quenlar::testing
