// The OSC 7501 status list: the query, the limits on a payload, adding,
// replacing, evicting and clearing entries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/bytes.hpp"
#include "osc_test_support.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/screen/status.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;
using testing::run_osc;
using testing::terminal_screen;

// Lists the entry ids in list order, so tests check position as well as membership.
std::vector<std::string> ids(const Screen& s) {
  std::vector<std::string> out;
  for (const StatusEntry& e : s.integration.status_entries) out.push_back(e.id);
  return out;
}

// Payload items are key=value pairs joined by ':'; an entry needs at least a state.
void add(Screen& s, const std::string& id, const std::string& state) {
  run_osc(s, "7501;id=" + id + ":state=" + state);
}

// The answer lists the allowed states and kinds. It ends with BEL when the request did, and with
// ESC backslash otherwise. The third case shows that a screen without identity still answers when
// status_events is on, and with neither, no reply is sent. A query never adds an entry.
TEST(StatusList, QueryAnswersWithTheRequestsTerminator) {
  const std::string answer = "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth";
  const struct {
    bool bel, identity, status_events;
    std::string replies;
  } cases[] = {
      {true, true, false, answer + "\a"},
      {false, true, false, answer + "\x1b\\"},
      {true, false, true, answer + "\a"},
      {true, false, false, ""},
  };
  for (const auto& c : cases) {
    Screen s = terminal_screen();
    if (!c.identity) s.identity.reset();
    s.features.status_events = c.status_events;
    s.queues.events.clear();
    run_osc(s, "7501;?", c.bel);
    EXPECT_EQ(escape_bytes(s.queues.replies), escape_bytes(c.replies)) << c.bel << c.identity;
    EXPECT_TRUE(s.integration.status_entries.empty());
  }
}

TEST(StatusList, EntriesAreAddedAndReplacedInPlace) {
  Screen s = terminal_screen();
  run_osc(s, "7501;id=build:state=working");
  ASSERT_EQ(s.integration.status_entries.size(), 1u);
  // An entry keeps its id, its state and the whole raw payload as received.
  EXPECT_EQ(s.integration.status_entries[0], (StatusEntry{"build", "working", "id=build:state=working"}));
  add(s, "test", "idle");
  // Keys may come in any order. Updating build keeps it ahead of test and replaces its stored
  // payload.
  run_osc(s, "7501;state=done:id=build:title=QUJD:kind=question");
  EXPECT_EQ(ids(s), (std::vector<std::string>{"build", "test"}));
  EXPECT_EQ(s.integration.status_entries[0],
            (StatusEntry{"build", "done", "state=done:id=build:title=QUJD:kind=question"}));
  // A later item overrides an earlier one.
  run_osc(s, "7501;id=test:state=idle:state=error:id=x");
  // The last id and the last state win, so this payload creates a new entry x, appended at the
  // back, rather than updating test.
  EXPECT_EQ(s.integration.status_entries.back(), (StatusEntry{"x", "error", "id=test:state=idle:state=error:id=x"}));
  EXPECT_TRUE(s.queues.replies.empty());
  EXPECT_TRUE(s.queues.events.empty());  // no status events in this program
}

// An entry needs an allowed state, so "busy" and an empty state add nothing. An item whose key or
// value is not allowed is skipped on its own while the rest still counts. That is why "ID=x"
// leaves an entry with an empty id, and "state=done!" leaves state idle.
TEST(StatusList, ItemsThatDoNotCount) {
  const struct {
    std::string payload;
    std::vector<StatusEntry> want;
  } cases[] = {
      {"id=x:state=busy", {}},
      {"id=x", {}},
      {"id=x:state=", {}},
      {"", {}},
      // Keys must be lower-case letters; "ID" is passed over.
      {"ID=x:state=idle", {{"", "idle", "ID=x:state=idle"}}},
      {"id=x:State=idle", {}},
      // Values outside the allowed characters are passed over.
      {"id=x:state=idle:kind=a b", {{"x", "idle", "id=x:state=idle:kind=a b"}}},
      {"id=x:state=idle:state=done!", {{"x", "idle", "id=x:state=idle:state=done!"}}},
      // Items without "=", and empty items, are passed over.
      {"id=x::free text:state=done", {{"x", "done", "id=x::free text:state=done"}}},
  };
  for (const auto& c : cases) {
    Screen s = terminal_screen();
    run_osc(s, "7501;" + c.payload);
    EXPECT_EQ(s.integration.status_entries, c.want) << c.payload;
  }
}

// At 64 entries, an update to a held id keeps it in place and evicts nothing. A new id evicts the
// first entry in the list, and the newcomer goes to the back.
TEST(StatusList, TheOldestEntryMakesRoomAtSixtyFour) {
  Screen s = terminal_screen();
  std::vector<std::string> want;
  for (int i = 0; i < 64; ++i) {
    add(s, "e" + std::to_string(i), "idle");
    want.push_back("e" + std::to_string(i));
  }
  // An update of a held id removes nothing.
  add(s, "e0", "done");
  EXPECT_EQ(ids(s), want);
  EXPECT_EQ(s.integration.status_entries[0].state, "done");
  add(s, "new", "working");
  want.erase(want.begin());
  want.push_back("new");
  EXPECT_EQ(ids(s), want);
}

TEST(StatusList, ClearRemovesASubtreeOrEverything) {
  const struct {
    std::string payload;
    std::vector<std::string> left;
  } cases[] = {
      {"state=clear:id=a", {"ab", "b", ""}},
      {"state=clear:id=a/b", {"a", "ab", "a/c", "b", ""}},
      {"state=clear:id=b", {"a", "a/b", "ab", "a/c", ""}},
      {"state=clear", {}},
      {"id=a:state=clear:id=zzz", {"a", "a/b", "ab", "a/c", "b", ""}},
  };
  for (const auto& c : cases) {
    Screen s = terminal_screen();
    for (const char* id : {"a", "a/b", "ab", "a/c", "b"}) add(s, id, "idle");
    // A state with no id adds an entry with an empty id, which the left lists show last.
    run_osc(s, "7501;state=idle");
    // Clearing an id removes it and every id under it past a '/': clearing "a" takes a, a/b and
    // a/c but keeps "ab". Clearing with no id removes all. In the last case the final id zzz wins
    // and matches nothing.
    run_osc(s, "7501;" + c.payload);
    EXPECT_EQ(ids(s), c.left) << c.payload;
  }
}

// A command end (133;B) leaves the list alone. A prompt start in either form drops working and
// blocked entries and keeps idle, done and error.
TEST(StatusList, PromptStartDropsBusyEntries) {
  for (const char* mark : {"133;A", "633;A"}) {
    Screen s = terminal_screen();
    for (const auto& [id, state] : std::vector<std::pair<std::string, std::string>>{
             {"a", "working"}, {"b", "idle"}, {"c", "blocked"}, {"d", "done"}, {"e", "error"}}) {
      add(s, id, state);
    }
    run_osc(s, "133;B");
    EXPECT_EQ(ids(s).size(), 5u);
    run_osc(s, mark);
    EXPECT_EQ(ids(s), (std::vector<std::string>{"b", "d", "e"})) << mark;
  }
}

TEST(StatusList, PayloadLimits) {
  const std::string pad = "QQ==";  // decodes to "A"; what follows is not decoded
  // "QUJD" decodes to "ABC".
  const auto abc = [](std::size_t quads) {
    std::string out;
    for (std::size_t i = 0; i < quads; ++i) out += "QUJD";
    return out;
  };
  // Joins runs of 'a' with '/': {32, 31, 31, 31} is 125 letters plus 3 slashes, exactly 128 bytes,
  // while {32, 32, 31, 31} is 129.
  const auto id_of = [](std::initializer_list<std::size_t> lengths) {
    std::string id;
    for (const std::size_t n : lengths) id += (id.empty() ? "" : "/") + std::string(n, 'a');
    return id;
  };
  // Each payload is checked both by status_payload_invalid and through the OSC, where an invalid
  // one adds nothing even with state=idle appended. Since text after the padding is not decoded,
  // the pad cases measure symbol counts alone: a title may hold 256 symbols and a msg 2732. The
  // abc cases measure decoded size: 682 quads plus "QUI" is 2731 symbols decoding to 2048 bytes. A
  // key runs to 16 lower-case letters and app to 32 characters.
  const struct {
    std::string payload;
    bool invalid;
  } cases[] = {
      {"state=idle", false},
      {std::string(16, 'k') + "=1", false},
      {std::string(17, 'k') + "=1", true},
      {"KKKKKKKKKKKKKKKKK=1", true},
      {"title=" + pad + std::string(252, 'A'), false},
      {"title=" + pad + std::string(252, 'A') + "=", true},
      {"app=" + std::string(32, 'a'), false},
      {"app=" + std::string(33, 'a'), true},
      {"msg=" + pad + std::string(2728, 'A'), false},
      {"msg=" + pad + std::string(2729, 'A') + "=", true},
      // Decoded sizes: 2048 bytes take 2731 symbols, 2049 take 2732.
      {"msg=" + abc(682) + "QUI", false},
      {"msg=" + abc(683), true},
      {"title=" + abc(64), false},
      // Ids: 128 bytes, 8 segments, segments of 1 to 32 id characters.
      {"id=" + id_of({32, 31, 31, 31}), false},
      {"id=" + id_of({32, 32, 31, 31}), true},
      {"id=" + id_of({1, 1, 1, 1, 1, 1, 1, 1}), false},
      {"id=" + id_of({1, 1, 1, 1, 1, 1, 1, 1, 1}), true},
      {"id=" + id_of({32}), false},
      {"id=" + id_of({33}), true},
      {"id=a//b", true},
      {"id=/a", true},
      {"id=a/", true},
      {"id=", true},
      {"id=a,b", true},
      {"id=a b", true},
      {"id=A-z.0_9+x", false},
      // The title must decode to text: the mod-4 rule, UTF-8, no controls.
      {"title=QUJD", false},
      {"title=QUJDRA==", false},
      {"title=QUJDR", true},
      {"title=QUJDR===", true},
      {"title=Cg==", true},
      {"title=CQ==", true},
      {"title=fw==", true},
      {"title=woU=", true},
      {"title=wqA=", false},
      {"title=/w==", true},
      {"msg=woU=", true},
      // Only the last title or msg with an allowed value is decoded.
      {"title=Cg==:title=QUJD", false},
      {"title=QUJD:title=a b", false},
      // Items without "=" and unknown keys are not checked.
      {"kind=" + std::string(300, 'k') + ":" + std::string(40, 'x'), false},
      // The payload itself reaches the client: no control characters.
      {"id=a:state=idle:x=\x01", true},
      {"id=a:state=idle:x=\xc2\x9b", true},
      {"id=a:state=idle:x=\t", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_payload_invalid(c.payload), c.invalid) << escape_bytes(c.payload.substr(0, 60));
    Screen s = terminal_screen();
    run_osc(s, "7501;" + c.payload + ":state=idle");
    EXPECT_EQ(s.integration.status_entries.size(), c.invalid ? 0u : 1u) << escape_bytes(c.payload.substr(0, 60));
  }
}

TEST(StatusList, PayloadLengthLimit) {
  for (const std::size_t size : {std::size_t{4087}, std::size_t{4088}}) {
    // The payload after "7501;" is exactly size bytes, and the two sizes straddle
    // kStatusPayloadLimit.
    const std::string head = "state=idle:kind=";
    Screen s = terminal_screen();
    run_osc(s, "7501;" + head + std::string(size - head.size(), 'k'));
    EXPECT_EQ(s.integration.status_entries.size(), size <= kStatusPayloadLimit ? 1u : 0u) << size;
  }
}

// decode_status_text returns the decoded text, or nullopt when the text runs past limit, the
// length leaves a remainder of 1 modulo 4 ("Q", "QUJDR"), a symbol lies outside the alphabet, or
// the bytes are not UTF-8 or contain a control. Padding is optional, so "QUI" and "QUI=" agree,
// and an empty value decodes to an empty string.
TEST(StatusList, DecodeStatusText) {
  const struct {
    std::string value;
    std::size_t limit;
    std::optional<std::string> want;
  } cases[] = {
      {"QUJD", 3, "ABC"},
      {"QUJD", 2, std::nullopt},
      {"QUI=", 2, "AB"},
      {"QUI", 2, "AB"},
      {"Q", 2, std::nullopt},
      {"QUJDR", 9, std::nullopt},
      {"QUJDRQ", 9, "ABCE"},
      {"", 9, ""},
      {"Q!==", 9, std::nullopt},
      {"4oCZ", 9, "\xe2\x80\x99"},
      {"wp8=", 9, std::nullopt},  // U+009F
      {"fw==", 9, std::nullopt},  // DEL
      {"HwA=", 9, std::nullopt},
      {"gA==", 9, std::nullopt},  // a lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(decode_status_text(c.value, c.limit), c.want) << c.value;
}

// With status_events on, an accepted add emits one Status event whose fourth field is "1". The
// "busy" update is rejected and emits nothing. The clear emits an event with empty fields and "0".
TEST(StatusList, StatusEventsWhenTheOwnerAsksForThem) {
  Screen s = terminal_screen();
  s.features.status_events = true;
  add(s, "a", "idle");
  add(s, "a", "busy");
  run_osc(s, "7501;state=clear");
  ASSERT_EQ(s.queues.events.size(), 2u);
  EXPECT_EQ(s.queues.events[0], (TerminalEvent{TerminalEvent::Status{{"a", "idle", "id=a:state=idle", "1"}}}));
  EXPECT_EQ(s.queues.events[1], (TerminalEvent{TerminalEvent::Status{{"", "", "", "0"}}}));
}

}  // namespace
}  // namespace quenlar
