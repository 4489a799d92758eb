/*
 * Reads and writes the control protocol's lines. A request is "quenlar <version> <verb>", and a
 * reply is "ok" or "error <reason>" followed by name=value fields; each line ends in a newline and
 * is split at single blanks. A field value keeps printable ASCII other than '%', ',' and '=',
 * writes every other byte as %XX in upper-case hex, and a list joins such values with commas. The
 * parsers reject anything outside this form. The typed field readers decode values only when
 * asked, and they report an absent field as an empty optional. fuzz_control_line runs every parser
 * on arbitrary bytes and checks that each reply it parses reads back the same from its own line.
 */
#include "src/control/control_protocol.hpp"

#include <array>
#include <charconv>

#include "base/src/check.hpp"
#include "src/common/version.hpp"
#include "src/control/session_report.hpp"

namespace quenlar {
namespace {

constexpr std::string_view kRequestWord = "quenlar";
constexpr std::string_view kHex = "0123456789ABCDEF";

struct VerbName {
  ControlVerb verb;
  std::string_view name;
};
// request_line and parse_request both go through this table, so a verb's wire word is set only
// here.
constexpr std::array<VerbName, 3> kVerbs = {{
    {ControlVerb::Info, "info"},
    {ControlVerb::Attach, "attach"},
    {ControlVerb::Kill, "kill"},
}};

// The words of a line split at single blanks; an empty word (two blanks, a
// leading or trailing one) makes the line malformed.
std::optional<std::vector<std::string_view>> words_of(std::string_view line) {
  // E.g. "ok a=1" gives {"ok", "a=1"}, while "ok  a=1", " ok" and "" give none, because the text
  // before a blank (or an empty line) is an empty word.
  std::vector<std::string_view> words;
  while (true) {
    const auto blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    if (word.empty()) return std::nullopt;
    words.push_back(word);
    if (blank == std::string_view::npos) return words;
    line.remove_prefix(blank + 1);
  }
}

bool printable_ascii(std::string_view text) {
  for (const char c : text) {
    // Bytes above 0x7F fail either way: they are below the blank where char is signed and above
    // '~' where it is not.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

bool is_name(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    // Used for field names and error reasons: one or more lower-case letters or underscores.
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

// Bytes a value keeps as they are: printable ASCII but the blank and the
// three that have a meaning in a field.
bool kept_as_is(unsigned char c) { return c > ' ' && c <= '~' && c != '%' && c != ',' && c != '='; }

int hex_value(char c) {
  // Both cases are read, though encode_value writes only upper-case.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

RequestLine find_request_line(std::string_view received) {
  const auto end = received.find('\n');
  if (end == std::string_view::npos) {
    // With no newline yet, reading goes on until kRequestLineMax bytes have come; at that count
    // the line is TooLong.
    return {received.size() < kRequestLineMax ? RequestLine::State::Incomplete
                                              : RequestLine::State::TooLong,
            {}};
  }
  // The limit counts the newline: a newline at index kRequestLineMax - 1 still fits, and one any
  // later is TooLong.
  if (end + 1 > kRequestLineMax) return {RequestLine::State::TooLong, {}};
  return {RequestLine::State::Complete, received.substr(0, end)};
}

std::string request_line(ControlVerb verb) {
  std::string line(kRequestWord);
  line += ' ';
  line += kVersion;
  line += ' ';
  for (const auto& entry : kVerbs) {
    if (entry.verb == verb) line += entry.name;
  }
  line += '\n';
  return line;
}

Result<ControlRequest> parse_request(std::string_view line) {
  const auto words = words_of(line);
  // Exactly three words, the first the program word; the version is only checked to be printable
  // here, not compared.
  if (!words || words->size() != 3 || (*words)[0] != kRequestWord) {
    return fail("not a quenlar control request");
  }
  const std::string_view version = (*words)[1];
  if (!printable_ascii(version)) return fail("not a version: " + encode_value(version));
  for (const auto& entry : kVerbs) {
    if (entry.name == (*words)[2]) return ControlRequest{entry.verb, std::string(version)};
  }
  return fail("unknown request: " + encode_value((*words)[2]));
}

std::string reply_line(const ControlReply& reply) {
  // Values are written as stored, with no escaping, so callers store them already encoded
  // (encode_value, encode_list).
  std::string line = reply.ok ? "ok" : "error " + reply.reason;
  for (const auto& [name, value] : reply.fields) {
    line += ' ';
    line += name;
    line += '=';
    line += value;
  }
  line += '\n';
  return line;
}

Result<ControlReply> parse_reply(std::string_view line) {
  const auto words = words_of(line);
  if (!words) return fail("a malformed reply");
  ControlReply reply;
  std::size_t first_field = 1;
  // An error reply needs a reason made of name characters as its second word, and its fields start
  // after it; e.g. "error version v=1" gives reason "version" and one field.
  if ((*words)[0] == "error") {
    if (words->size() < 2 || !is_name((*words)[1])) return fail("an error reply without a reason");
    reply.ok = false;
    reply.reason = std::string((*words)[1]);
    first_field = 2;
  } else if ((*words)[0] != "ok") {
    return fail("a malformed reply");
  }
  for (std::size_t i = first_field; i < words->size(); ++i) {
    const std::string_view word = (*words)[i];
    const auto equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    // A word without '=', or whose part before it is not a name, is rejected; "=x" has an empty
    // name.
    if (equals == std::string_view::npos || !is_name(name)) {
      return fail("a malformed reply field: " + encode_value(word));
    }
    const std::string_view value = word.substr(equals + 1);
    // A value may be empty ("a=") but must be printable ASCII; it stays encoded until a field
    // reader decodes it.
    if (!printable_ascii(value)) {
      return fail("a malformed reply field: " + encode_value(word));
    }
    // A repeated name fails, rather than letting either value win.
    if (!reply.fields.emplace(std::string(name), std::string(value)).second) {
      return fail("a reply field given twice: " + std::string(name));
    }
  }
  return reply;
}

std::string encode_value(std::string_view value) {
  std::string encoded;
  // The reservation is a lower bound, since each escaped byte adds two characters; e.g. "a b"
  // becomes "a%20b".
  encoded.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (kept_as_is(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return encoded;
}

Result<std::string> decode_value(std::string_view encoded) {
  std::string value;
  value.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const auto byte = static_cast<unsigned char>(encoded[i]);
    if (byte == '%') {
      // An escape needs two more characters. They are read only after the bounds check, and a bad
      // first digit skips the second; e.g. "%2" fails and "%20" gives a blank.
      const int high = i + 2 < encoded.size() ? hex_value(encoded[i + 1]) : -1;
      const int low = high >= 0 ? hex_value(encoded[i + 2]) : -1;
      if (low < 0) return fail("a malformed escape in a value");
      // Any byte may come escaped, including ones encode_value would keep as they are.
      value += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (kept_as_is(byte)) {
      value += static_cast<char>(byte);
    } else {
      // Raw blanks, commas, '=' and bytes outside printable ASCII are refused; they must come
      // escaped.
      return fail("a malformed value");
    }
  }
  return value;
}

std::string encode_list(const std::vector<std::string>& items) {
  std::string encoded;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Each item is encoded, so a comma inside one becomes %2C and cannot split it.
    if (i != 0) encoded += ',';
    encoded += encode_value(items[i]);
  }
  return encoded;
}

Result<std::vector<std::string>> decode_list(std::string_view encoded) {
  std::vector<std::string> items;
  // An empty text is the empty list. Otherwise every comma splits, so "a,,b" gives three items,
  // the middle one empty.
  if (encoded.empty()) return items;
  while (true) {
    const auto comma = encoded.find(',');
    auto item = decode_value(encoded.substr(0, comma));
    if (!item) return fail(item.error());
    items.push_back(std::move(*item));
    if (comma == std::string_view::npos) return items;
    encoded.remove_prefix(comma + 1);
  }
}

Result<std::optional<std::string>> text_field(const ControlFields& fields, std::string_view name) {
  const auto found = fields.find(name);
  // An absent field is no error, only an empty optional; a present value that fails to decode is
  // one, with the field's name added.
  if (found == fields.end()) return std::optional<std::string>();
  auto value = decode_value(found->second);
  if (!value) return fail(std::move(value.error()).context("field " + std::string(name)));
  return std::optional<std::string>(std::move(*value));
}

Result<std::optional<std::uint64_t>> number_field(const ControlFields& fields,
                                                  std::string_view name) {
  const auto found = fields.find(name);
  if (found == fields.end()) return std::optional<std::uint64_t>();
  const std::string& text = found->second;
  std::uint64_t number = 0;
  // from_chars takes no sign or blanks, and the whole text must be used; e.g. "12" gives 12, while
  // "12x" fails and so does anything above 2^64 - 1, as out of range.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return fail("field " + std::string(name) + ": not a number: " + text);
  }
  return std::optional<std::uint64_t>(number);
}

Result<std::optional<std::vector<std::string>>> list_field(const ControlFields& fields,
                                                           std::string_view name) {
  const auto found = fields.find(name);
  if (found == fields.end()) return std::optional<std::vector<std::string>>();
  auto items = decode_list(found->second);
  if (!items) return fail(std::move(items.error()).context("field " + std::string(name)));
  return std::optional<std::vector<std::string>>(std::move(*items));
}

void fuzz_control_line(std::string_view bytes) {
  // Parse failures are expected here; only a failed check below counts.
  const RequestLine request = find_request_line(bytes);
  if (request.state == RequestLine::State::Complete) (void)parse_request(request.line);
  const auto reply = parse_reply(bytes.substr(0, bytes.find('\n')));
  if (!reply) return;
  (void)session_info_from(*reply);
  (void)attach_grant_from(*reply);
  for (const auto& [name, value] : reply->fields) {
    (void)text_field(reply->fields, name);
    (void)number_field(reply->fields, name);
    (void)list_field(reply->fields, name);
  }
  // What parses must come back the same from its own line.
  const std::string again = reply_line(*reply);
  // again ends in the newline reply_line adds, which is cut off before parsing, just as
  // ask_sessions cuts a reply at its newline.
  const auto reparsed = parse_reply(std::string_view(again).substr(0, again.size() - 1));
  // Writing a parsed reply and parsing it again must give the same reply, so reply_line and
  // parse_reply have to change together.
  check(reparsed && *reparsed == *reply, "a control reply reads back as it was written");
}

}  // namespace quenlar
