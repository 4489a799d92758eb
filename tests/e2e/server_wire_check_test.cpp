// The test client's check of what the server sends flags each kind of fault
// it exists for, and nothing in a well-formed exchange, so a stress run that
// finds no fault means something.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/server_wire_check.hpp"
#include "vivo-core/tests/transport_harness.hpp"

namespace quenlar::e2e {
namespace {

// A fragment's payload: id, final bit and number, contents.
std::string fragment(std::uint64_t id, std::uint16_t num, bool final, const std::string& contents) {
  std::string out;
  // The check reads an id from the front of this payload and the final bit and number from its
  // bytes 8 and 9.
  FragmentView{id, num, final, contents}.append_wire_form(out);
  return out;
}

// An instruction with every number, its base also the state thrown away
// below, as the transport writes them.
Instruction numbered(std::uint64_t old_num, std::uint64_t new_num, std::uint64_t ack_num) {
  return testing::client_instruction(old_num, new_num, ack_num);
}

// Each case counts its faults on a fresh check, so no state carries from one case to the next.
TEST(ServerWireCheck, FlagsEachFaultAndNothingElse) {
  struct Case {
    const char* what;
    std::function<void(ServerWireCheck&)> exchange;
    std::uint64_t faults;
  };
  const std::vector<Case> cases = {
      {"a clean exchange",
       [](ServerWireCheck& check) {
         check.opened(true, 0, 100);
         // The final fragment 1 comes first: the last number becomes 1, but only one of the two
         // fragments is in, so nothing completes yet.
         EXPECT_FALSE(check.fragment(fragment(1, 1, true, "b")));
         check.opened(true, 1, 100);
         // Fragment 0 makes two arrived, the last number plus one, so the instruction completes
         // here.
         EXPECT_TRUE(check.fragment(fragment(1, 0, false, "a")));
         // A later copy completes nothing again.
         EXPECT_FALSE(check.fragment(fragment(1, 0, false, "a")));
         // Base 0 is no more than the acknowledged 0, and ack 1 is no more than the client's
         // newest state 2.
         check.instruction(numbered(0, 3, 1), 2, 0);
         check.instruction(numbered(3, 5, 2), 2, 4);
         // A new number of kShutdownNum skips the checks on new states, so its 3 below the 5
         // before raises nothing.
         check.instruction(numbered(3, kShutdownNum, 2), 2, 4);
       },
       0},
      {"a datagram that does not open", [](ServerWireCheck& check) { check.unopened(40); }, 1},
      {"the client's direction", [](ServerWireCheck& check) { check.opened(false, 0, 100); }, 1},
      {"a sequence number that does not rise",
       [](ServerWireCheck& check) {
         check.opened(true, 7, 100);
         // An equal sequence number counts as not rising: 7 after 7.
         check.opened(true, 7, 100);
       },
       1},
      {"too short for a fragment", [](ServerWireCheck& check) { check.opened(true, 0, 13); }, 1},
      {"an id that goes back",
       [](ServerWireCheck& check) {
         check.fragment(fragment(5, 0, false, "a"));
         // Id 4 after 5 is one fault, and the check returns before it takes that fragment in.
         check.fragment(fragment(4, 0, true, "a"));
       },
       1},
      {"a fragment past the last one",
       [](ServerWireCheck& check) {
         check.fragment(fragment(5, 1, true, "a"));
         // Fragment 1 was marked last, so number 2 lies past it.
         check.fragment(fragment(5, 2, false, "a"));
       },
       1},
      {"a fragment again with other contents",
       [](ServerWireCheck& check) {
         check.fragment(fragment(5, 0, false, "a"));
         // The same number with other contents gives another digest.
         check.fragment(fragment(5, 0, false, "b"));
       },
       1},
      {"another protocol version",
       [](ServerWireCheck& check) {
         Instruction instruction = numbered(0, 1, 0);
         instruction.protocol_version = 3;
         check.instruction(instruction, 0, 0);
       },
       1},
      {"a number left out",
       [](ServerWireCheck& check) {
         Instruction instruction = numbered(0, 1, 0);
         // With a number missing, the check returns after one fault, before it compares any
         // numbers.
         instruction.ack_num.reset();
         check.instruction(instruction, 0, 0);
       },
       1},
      {"a base the client never acknowledged",
       [](ServerWireCheck& check) { check.instruction(numbered(4, 6, 0), 0, 3); }, 1},
      {"a base older than before",
       [](ServerWireCheck& check) {
         check.instruction(numbered(3, 6, 0), 0, 3);
         // Base 2 falls below the 3 seen before; its new 7 still rises, so only one fault is
         // counted.
         check.instruction(numbered(2, 7, 0), 0, 3);
       },
       1},
      {"a new state older than before",
       [](ServerWireCheck& check) {
         check.instruction(numbered(0, 6, 0), 0, 0);
         // New 5 falls below the 6 seen before.
         check.instruction(numbered(0, 5, 0), 0, 0);
       },
       1},
      {"an acknowledgement of a state the client never made",
       [](ServerWireCheck& check) { check.instruction(numbered(0, 1, 3), 2, 0); }, 1},
      {"an acknowledgement that goes back",
       [](ServerWireCheck& check) {
         check.instruction(numbered(0, 1, 2), 2, 0);
         // Ack 1 falls below the 2 seen before.
         check.instruction(numbered(0, 1, 1), 2, 0);
       },
       1},
  };
  for (const Case& c : cases) {
    ServerWireCheck check;
    c.exchange(check);
    // A miscount prints the case and the faults the check kept.
    EXPECT_EQ(check.fault_count(), c.faults) << c.what << "\n" << check.faults_text();
  }
}

}  // namespace
}  // namespace quenlar::e2e
