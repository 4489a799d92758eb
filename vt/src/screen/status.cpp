// The OSC 7501 status list.

#include "vt/src/screen/status.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/src/utf8.hpp"
#include "vt/src/screen/osc/osc_text.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/text/base64_lenient.hpp"

namespace quenlar {
namespace {

// Limits on the items of a payload, in bytes.
constexpr std::size_t kKeyLimit = 16;
// These limit the encoded value. 256 and 2732 are the base64 lengths of the 192 and 2048 decoded
// bytes allowed in the header (64 and 683 groups of four).
constexpr std::size_t kTitleValueLimit = 256;
constexpr std::size_t kMsgValueLimit = 2732;
constexpr std::size_t kAppValueLimit = 32;
constexpr std::size_t kIdLimit = 128;
// An id has at most eight '/'-separated segments, each 1 to 32 characters, and 128 bytes in total.
constexpr std::size_t kIdSegmentsLimit = 8;
constexpr std::size_t kIdSegmentLimit = 32;

// The terminator is not part of this constant; osc_status_list appends the one that ended the
// request.
constexpr std::string_view kQueryAnswer =
    "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth";
// Only these states create or replace an entry; "clear" is handled apart, and any other state is
// ignored.
constexpr std::array<std::string_view, 5> kStates{"idle", "working", "done", "blocked", "error"};

bool is_alnum(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// Characters of a value: base64 of either alphabet, padding, and the id
// characters.
bool is_value_char(char ch) {
  return is_alnum(ch) || ch == '+' || ch == ',' || ch == '-' || ch == '.' || ch == '/' || ch == '=' || ch == '_';
}

// An empty value passes, since all_of is true on an empty range.
bool is_value(std::string_view value) { return std::all_of(value.begin(), value.end(), is_value_char); }

bool is_key(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
}

bool is_id_segment_char(char ch) { return is_alnum(ch) || ch == '+' || ch == '-' || ch == '.' || ch == '_'; }

// Walks the id one segment at a time. "a/b" passes, while "a//b", "a/" and the empty id each
// contain an empty segment and fail.
bool id_invalid(std::string_view id) {
  if (id.size() > kIdLimit) return true;
  std::size_t segments = 0;
  while (true) {
    const std::size_t end = id.find('/');
    const std::string_view segment = id.substr(0, end);
    ++segments;
    if (segments > kIdSegmentsLimit || segment.empty() || segment.size() > kIdSegmentLimit) return true;
    if (!std::all_of(segment.begin(), segment.end(), is_id_segment_char)) return true;
    if (end == std::string_view::npos) return false;
    id.remove_prefix(end + 1);
  }
}

// Calls visit(key, value) for each ":"-separated item that holds "=".
template <typename Visit>
void for_each_item(std::string_view payload, Visit visit) {
  // Splits at the first '=', so "title=QQ==" gives the key "title" and the value "QQ==".
  while (true) {
    const std::size_t end = payload.find(':');
    const std::string_view item = payload.substr(0, end);
    if (const std::size_t eq = item.find('='); eq != std::string_view::npos) {
      visit(item.substr(0, eq), item.substr(eq + 1));
    }
    if (end == std::string_view::npos) return;
    payload.remove_prefix(end + 1);
  }
}

}  // namespace

// found is overwritten on each match, so the last qualifying item wins; an item with other
// characters in its value is skipped rather than failing.
std::optional<std::string_view> find_status_field(std::string_view payload, std::string_view key) {
  std::optional<std::string_view> found;
  for_each_item(payload, [&](std::string_view k, std::string_view v) {
    if (k == key && is_value(v)) found = v;
  });
  return found;
}

std::optional<std::string> decode_status_text(std::string_view value, std::size_t limit) {
  std::string_view unpadded = value;
  while (unpadded.ends_with('=')) unpadded.remove_suffix(1);
  // After the padding is stripped, a length of 4k+1 leaves one character holding only six bits,
  // less than a byte, so it cannot decode. The decode itself is given the value with its padding
  // intact.
  if (unpadded.size() % 4 == 1) return std::nullopt;
  std::optional<std::string> text = base64_decode(value);
  if (!text.has_value() || text->size() > limit) return std::nullopt;
  if (!is_valid_utf8(*text) || holds_control_characters(*text)) return std::nullopt;
  return text;
}

bool status_payload_invalid(std::string_view payload) {
  // Every payload is sent to the client as its entry's text; a control
  // character in it would be acted on there.
  if (holds_control_characters(payload)) return true;
  // Only the last qualifying title and msg are decoded here. The loop below checks the encoded
  // length of every title, app, msg and id item.
  if (const auto title = find_status_field(payload, "title")) {
    if (!decode_status_text(*title, kStatusTitleTextLimit)) return true;
  }
  if (const auto msg = find_status_field(payload, "msg")) {
    if (!decode_status_text(*msg, kStatusMsgTextLimit)) return true;
  }
  bool invalid = false;
  for_each_item(payload, [&](std::string_view key, std::string_view value) {
    if (key.size() > kKeyLimit) invalid = true;
    else if (key == "title") invalid |= value.size() > kTitleValueLimit;
    else if (key == "app") invalid |= value.size() > kAppValueLimit;
    else if (key == "msg") invalid |= value.size() > kMsgValueLimit;
    else if (key == "id") invalid |= id_invalid(value);
  });
  return invalid;
}

// The match ends at a segment boundary, so removing "a" takes "a" and "a/b" but not "ab".
void remove_status_subtree(std::vector<StatusEntry>& entries, std::string_view id) {
  std::erase_if(entries, [id](const StatusEntry& e) {
    const std::string_view other = e.id;
    return other == id || (other.size() > id.size() && other.starts_with(id) && other[id.size()] == '/');
  });
}

void clear_busy_statuses(std::vector<StatusEntry>& entries) {
  std::erase_if(entries, [](const StatusEntry& e) { return e.state == "working" || e.state == "blocked"; });
}

// Each qualifying id or state overwrites the last, so the last ones win. A payload without a state
// is ignored, and a missing id is kept as the empty id.
void osc_status_list(Screen& screen, std::string_view payload, bool bel_terminated) {
  if (payload == "?") {
    // A query is answered only with an identity set or with status events on; otherwise it gets no
    // reply.
    if (screen.identity.has_value() || screen.features.status_events) {
      screen.queues.replies += kQueryAnswer;
      screen.queues.replies += bel_terminated ? "\a" : "\x1b\\";
    }
    return;
  }
  if (payload.size() > kStatusPayloadLimit || status_payload_invalid(payload)) return;

  std::string_view id;
  std::optional<std::string_view> state;
  for_each_item(payload, [&](std::string_view key, std::string_view value) {
    if (!is_key(key) || !is_value(value)) return;
    if (key == "id") id = value;
    else if (key == "state") state = value;
  });
  if (!state.has_value()) return;

  std::vector<StatusEntry>& entries = screen.integration.status_entries;
  if (*state == "clear") {
    if (id.empty()) entries.clear();
    else remove_status_subtree(entries, id);
  } else if (std::find(kStates.begin(), kStates.end(), *state) != kStates.end()) {
    // The entry's text is the whole payload, not just the decoded title or message.
    StatusEntry entry{std::string(id), std::string(*state), std::string(payload)};
    const auto same = std::find_if(entries.begin(), entries.end(), [id](const StatusEntry& e) { return e.id == id; });
    // A replaced entry keeps its place in the order; only a new id is appended.
    if (same != entries.end()) {
      *same = std::move(entry);
    } else {
      // When the list is full, the front entry, the oldest appended, is dropped to make room.
      if (entries.size() >= Screen::kStatusEntryLimit) entries.erase(entries.begin());
      entries.push_back(std::move(entry));
    }
  } else {
    // An unknown state returns before publish_status, so no event is sent.
    return;
  }
  screen.publish_status();
}

void Screen::publish_status() {
  // Only an owner that asked for status events hears of the list; it is told
  // the newest entry's id, state and text, and how many entries there are.
  if (!features.status_events) return;
  TerminalEvent::Status status;
  const std::vector<StatusEntry>& entries = integration.status_entries;
  if (!entries.empty()) {
    status.texts[0] = entries.back().id;
    status.texts[1] = entries.back().state;
    status.texts[2] = entries.back().text;
  }
  // With an empty list, the first three texts stay default-constructed and the count is "0".
  status.texts[3] = std::to_string(entries.size());
  queues.events.push_back(TerminalEvent{std::move(status)});
}

}  // namespace quenlar
