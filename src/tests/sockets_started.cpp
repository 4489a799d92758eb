// The test program readies the system's sockets before its first test, as
// the program does at its start (Winsock on Windows).
#include <gtest/gtest.h>

#include "src/common/sockets.hpp"

namespace quenlar {
namespace {

class SocketsStarted final : public ::testing::Environment {
 public:
  void SetUp() override {
    const auto started = start_sockets();
    ASSERT_TRUE(started) << started.error().chain_text();
  }
};

[[maybe_unused]] const auto* const kSocketsStarted =
    ::testing::AddGlobalTestEnvironment(new SocketsStarted);

}  // namespace
}  // namespace quenlar
