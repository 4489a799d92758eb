/*
 * Parses the settings the session reads from the environment: colours as #RRGGBB or rgb:R/G/B,
 * scrollback and replay row counts, and the local address in SSH_CONNECTION. The read_ functions
 * fetch each variable through an EnvReader and parse it with the helpers above them. Each unusable
 * value adds one entry to the caller's WarningList and falls back to a default, and the caller
 * prints the list. The parsers return none or an unusable mark rather than failing.
 */
#include "src/main/environment_settings.hpp"

#include <array>

#include "base/src/utf8.hpp"
#include "base/src/white_space.hpp"
#include "src/common/number.hpp"
#include "src/common/system_sockets.hpp"

namespace quenlar {
namespace {

// Hexadecimal with one optional leading "+", at least one digit, nothing else.
std::optional<std::uint32_t> parse_hex(std::string_view text) {
  // The plus is stripped before the empty check, so "+" alone is rejected just like "".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;  // at most six digits: no overflow
  }
  return value;
}

// Longest channel of the rgb: form, in characters.
constexpr std::size_t kMaxChannelDigits = 4;

// One channel of "rgb:R/G/B", scaled from its own width to 8 bits.
std::optional<std::uint32_t> parse_channel(std::string_view part) {
  if (part.empty() || part.size() > kMaxChannelDigits) return std::nullopt;
  const auto value = parse_hex(part);
  if (!value) return std::nullopt;
  // max is the channel's full scale: 15 for one digit, 255 for two, 65535 for four. Adding max/2
  // rounds to the nearest value, so "8" gives (8*255+7)/15 = 136 and "80" gives (128*255+127)/255
  // = 128. The largest product, 65535*255, still fits in 32 bits.
  const std::uint32_t max = (1u << (4 * part.size())) - 1;
  return (*value * 255 + max / 2) / max;
}

std::optional<std::uint32_t> parse_rgb(std::string_view channels_text) {
  std::array<std::uint32_t, 3> channels{};
  std::size_t count = 0;
  while (true) {
    const auto slash = channels_text.find('/');
    const auto part = channels_text.substr(0, slash);
    // Checked before the next part is parsed, so a fourth channel is rejected instead of being
    // written past the array.
    if (count == channels.size()) return std::nullopt;
    // An empty part, as in "ff//00" or a trailing slash, fails here; the last part runs to npos
    // and takes the rest of the text.
    const auto channel = parse_channel(part);
    if (!channel) return std::nullopt;
    channels[count++] = *channel;
    if (slash == std::string_view::npos) break;
    channels_text.remove_prefix(slash + 1);
  }
  if (count != channels.size()) return std::nullopt;
  // Packed as 0xRRGGBB, so "rgb:ff/80/0" gives 255, 128 and 0, that is 0xFF8000.
  return channels[0] << 16 | channels[1] << 8 | channels[2];
}

constexpr std::size_t kHexColorDigits = 6;

std::string to_ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Fields of the text split at Unicode white space, empty fields dropped.
std::vector<std::string_view> white_space_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // A byte that does not start a valid scalar advances by one and stays inside the current
    // field, so only decoded white space splits.
    const auto scalar = decode_utf8_scalar(text.substr(at));
    const std::size_t length = scalar ? scalar->length : 1;
    if (scalar && is_unicode_white_space(scalar->code_point)) {
      // A field is pushed only when it has length, so a run of white space gives no empty fields.
      if (at > start) fields.push_back(text.substr(start, at - start));
      start = at + length;
    }
    at += length;
  }
  if (at > start) fields.push_back(text.substr(start, at - start));
  return fields;
}

bool is_address_literal(const std::string& text) {
  in_addr v4{};
  in6_addr v6{};
  // Only numeric IPv4 or IPv6 text passes, so host names are rejected. serve calls start_sockets
  // before these address checks.
  return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
         ::inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

}  // namespace

std::optional<std::uint32_t> parse_color_value(std::string_view value) {
  std::string_view text = trim_white_space(value);
  // The rgb: prefix is tried first and is case-sensitive. After it only six hex digits, with or
  // without '#', are accepted, so "#FF8000" gives 0xFF8000 and the three-digit "#f80" gives none.
  if (text.starts_with("rgb:")) return parse_rgb(text.substr(4));
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != kHexColorDigits) return std::nullopt;
  return parse_hex(text);
}

std::optional<std::uint32_t> parse_color_setting(WarningList& warnings, std::string_view name,
                                                 const EnvReader& env) {
  const auto value = env(name);
  if (!value) return std::nullopt;
  const auto color = parse_color_value(*value);
  if (!color) {
    // The raw, untrimmed value goes into the warning, so the user sees exactly what was set.
    warnings.push_back(std::string(name) + "=" + *value +
                       " is not #RRGGBB or rgb:R/G/B; ignored");
  }
  return color;
}

QueryColors read_query_colors(WarningList& warnings, const EnvReader& env) {
  const auto fg = parse_color_setting(warnings, "QUENLAR_FG", env);
  const auto bg = parse_color_setting(warnings, "QUENLAR_BG", env);
  const auto cursor = parse_color_setting(warnings, "QUENLAR_CURSOR", env);
  QueryColors colors;
  colors.fg = fg.value_or(kDefaultFg);
  colors.bg = bg.value_or(kDefaultBg);
  // The cursor copies the resolved foreground, so an invalid QUENLAR_FG leaves both at kDefaultFg,
  // 0xE5E5E5.
  colors.cursor = cursor.value_or(colors.fg);
  return colors;
}

RowsSetting parse_rows_setting(WarningList& warnings, std::string_view name,
                               const std::optional<std::string>& value,
                               std::uint64_t default_rows) {
  // Unset and empty both mean on with the default. Words are compared after trimming and
  // lowercasing, so " Off " gives 0.
  if (!value) return {true, default_rows};
  const std::string text = to_ascii_lower(trim_white_space(*value));
  if (text.empty() || text == "on" || text == "yes" || text == "true") {
    return {true, default_rows};
  }
  if (text == "off" || text == "no" || text == "false") return {true, 0};
  // Anything else must be a decimal count; only a failed parse marks the setting unusable.
  const auto rows = parse_decimal<std::uint64_t>(text);
  if (rows) return {true, *rows};
  warnings.push_back(std::string(name) + "=" + *value +
                     " is not a number of rows or on/off; ignored");
  return {false, 0};
}

ScrollbackSettings read_scrollback_settings(WarningList& warnings, const EnvReader& env) {
  const RowsSetting kept =
      parse_rows_setting(warnings, "QUENLAR_SCROLLBACK", env("QUENLAR_SCROLLBACK"),
                         kDefaultScrollbackRows);
  const RowsSetting replay = parse_rows_setting(warnings, "QUENLAR_SCROLLBACK_REPLAY",
                                                env("QUENLAR_SCROLLBACK_REPLAY"),
                                                kDefaultReplayRows);
  // An explicit 0 or off for QUENLAR_SCROLLBACK turns scrollback off altogether, with every field
  // zero or false, whatever the replay says.
  if (kept.usable && kept.rows == 0) return {0, 0, false};
  ScrollbackSettings settings;
  // An unusable QUENLAR_SCROLLBACK has already given its warning and falls back to 1000 rows.
  settings.rows = kept.usable ? kept.rows : kDefaultScrollbackRows;
  // For example, 9000 is cut to 5000 with a warning. The replay count is not capped to the rows
  // kept.
  if (kept.usable && kept.rows > kMaxScrollbackRows) {
    warnings.push_back("QUENLAR_SCROLLBACK=" + std::to_string(kept.rows) + " is over the " +
                       std::to_string(kMaxScrollbackRows) + " row maximum; keeping " +
                       std::to_string(kMaxScrollbackRows));
    settings.rows = kMaxScrollbackRows;
  }
  if (replay.usable) {
    settings.replay = replay.rows;
    // Replay off also drops the kept rows, but the settings stay live.
    if (replay.rows == 0) settings.rows = 0;
  } else {
    settings.replay = kDefaultReplayRows;
  }
  settings.live = true;
  return settings;
}

std::optional<std::string> bind_address_from_ssh(const std::optional<std::string>& connection) {
  if (!connection) return std::nullopt;
  const auto fields = white_space_fields(*connection);
  constexpr std::size_t kConnectionFields = 4;  // client address, port, server address, port
  if (fields.size() != kConnectionFields) return std::nullopt;
  std::string local(fields[2]);
  if (!is_address_literal(local)) return std::nullopt;
  return local;
}

std::string ssh_fallback_warning(std::string_view bind) {
  // Unlike a WarningList entry, this line carries its own "quenlar: " prefix and newline, because
  // serve writes it directly.
  return "quenlar: -s: SSH_CONNECTION is unset or unparseable; binding " + std::string(bind) +
         " instead\n";
}

}  // namespace quenlar
