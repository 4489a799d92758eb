// XTGETTCAP: capability values by name, each name sent in hex.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "vt/src/screen/replies/replies.hpp"
#include "vt/src/screen/replies/reply_format.hpp"

namespace quenlar {

namespace {

struct Capability {
  std::string_view name;
  std::string_view value;
};

// The capabilities answered. Ms is the clipboard sequence in terminfo
// notation, as plain text.
constexpr std::array<Capability, 4> kCapabilities{{
    {"Co", "256"},
    {"colors", "256"},
    {"RGB", "8/8/8"},
    {"Ms", "\\E]52;%p1%s;%p2%s\\007"},
}};

std::optional<std::string_view> capability_value(std::string_view name) {
  for (const Capability& c : kCapabilities) {
    if (c.name == name) return c.value;
  }
  return std::nullopt;
}

bool all_hex_digits(std::string_view text) {
  for (const char ch : text) {
    const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
    if (!hex) return false;
  }
  return true;
}

void push_upper(std::string& out, std::string_view text) {
  for (const char ch : text) out += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

void push_segment_answer(std::string& out, std::string_view segment) {
  const std::optional<std::string> name = hex_decode_utf8(segment);
  const std::optional<std::string_view> value =
      name.has_value() ? capability_value(*name) : std::optional<std::string_view>{};
  if (value.has_value()) {
    out += "\x1bP1+r";
    push_upper(out, segment);
    out += '=';
    out += hex_encode(*value);
    out += "\x1b\\";
    return;
  }
  // The answer is typed into the shell: only a plain hex segment is echoed,
  // so text written to the terminal cannot come back as typed input.
  out += "\x1bP0+r";
  if (all_hex_digits(segment)) push_upper(out, segment);
  out += "\x1b\\";
}

}  // namespace

std::string xtgettcap_answer(std::string_view request) {
  std::string out;
  std::size_t start = 0;
  while (start <= request.size()) {
    std::size_t end = request.find(';', start);
    if (end == std::string_view::npos) end = request.size();
    if (end > start) push_segment_answer(out, request.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace quenlar
