#pragma once
// The control socket's protocol, private to quenlar (both ends are the same
// program): one request line from the command, one reply line from the
// session, then the connection closes.
//
//   request: "quenlar <version> <verb>\n", verb one of info, attach, kill
//   reply:   "ok <fields>\n" or "error <reason> <fields>\n"
//
// Fields are "name=value" separated by blanks, names of lower-case letters
// and "_", values percent-encoded so they hold no blank, control or
// non-ASCII byte; a list value is its items, each encoded, joined by ",".
// Every reply names the session's version and pid, so a command of another
// version can say which version runs there.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/error.hpp"

namespace quenlar {

// The longest request line, its line feed included: a peer that sends more
// is answered with an error and closed.
inline constexpr std::size_t kRequestLineMax = 4096;

enum class ControlVerb : std::uint8_t {
  Info,    // what `list` shows
  Attach,  // a fresh key for a new client
  Kill,    // end the session as SIGTERM does
};

struct ControlRequest {
  ControlVerb verb = ControlVerb::Info;
  std::string version;  // of the command that asks

  friend bool operator==(const ControlRequest&, const ControlRequest&) = default;
};

// Where a connection's bytes stand: its request line is not complete yet,
// is too long to be one, or is there (without its line feed).
struct RequestLine {
  enum class State : std::uint8_t { Incomplete, TooLong, Complete };
  State state = State::Incomplete;
  std::string_view line;
};
RequestLine find_request_line(std::string_view received);

// The request line this program sends, line feed included.
std::string request_line(ControlVerb verb);

// A request line without its line feed; any other shape is an error.
Result<ControlRequest> parse_request(std::string_view line);

using ControlFields = std::map<std::string, std::string, std::less<>>;

struct ControlReply {
  bool ok = true;
  std::string reason;  // of an error: a word such as "version" or "request"
  ControlFields fields;

  friend bool operator==(const ControlReply&, const ControlReply&) = default;
};

// The reply line, line feed included.
std::string reply_line(const ControlReply& reply);

// A reply line without its line feed.
Result<ControlReply> parse_reply(std::string_view line);

// Values and lists of values as fields hold them.
std::string encode_value(std::string_view value);
Result<std::string> decode_value(std::string_view encoded);
std::string encode_list(const std::vector<std::string>& items);
Result<std::vector<std::string>> decode_list(std::string_view encoded);

// A field read as text, a decimal number or a list; none when it is absent,
// an error when it is there but malformed.
Result<std::optional<std::string>> text_field(const ControlFields& fields, std::string_view name);
Result<std::optional<std::uint64_t>> number_field(const ControlFields& fields,
                                                  std::string_view name);
Result<std::optional<std::vector<std::string>>> list_field(const ControlFields& fields,
                                                           std::string_view name);

// Takes the bytes as a connection's and as a reply, through every parser
// the two ends use; for the fuzz target.
void fuzz_control_line(std::string_view bytes);

}  // namespace quenlar
