#pragma once
// Settings read from the environment: the query colours, the scrollback
// settings and, with -s, the bind address from SSH_CONNECTION. A bad value
// never stops the program: it is reported as a warning and replaced by the
// default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/settings.hpp"
#include "src/main/environment.hpp"

namespace quenlar {

// Warnings of one group, printed together as "quenlar: " + warning + "\n".
using WarningList = std::vector<std::string>;

inline constexpr std::uint32_t kDefaultFg = 0xE5E5E5;
inline constexpr std::uint32_t kDefaultBg = 0x000000;
inline constexpr std::uint64_t kDefaultScrollbackRows = 1000;
inline constexpr std::uint64_t kDefaultReplayRows = 300;
// Rows kept are capped so a session's memory stays bounded.
inline constexpr std::uint64_t kMaxScrollbackRows = 5000;

// "#RRGGBB", "RRGGBB" or "rgb:R/G/B" (1 to 4 hex digits per channel) with
// white space around it; none for anything else.
std::optional<std::uint32_t> parse_color_value(std::string_view value);

// Reads the variable; unset gives none without a warning, an unusable value
// gives none and one warning.
std::optional<std::uint32_t> parse_color_setting(WarningList& warnings, std::string_view name,
                                                 const EnvReader& env);

// QUENLAR_FG, QUENLAR_BG and QUENLAR_CURSOR in that order; the cursor
// defaults to the resolved foreground.
QueryColors read_query_colors(WarningList& warnings, const EnvReader& env);

struct RowsSetting {
  bool usable = true;
  std::uint64_t rows = 0;  // meaningful only when usable
};

// A row count, "on"/"yes"/"true" (the default) or "off"/"no"/"false" (0).
RowsSetting parse_rows_setting(WarningList& warnings, std::string_view name,
                               const std::optional<std::string>& value,
                               std::uint64_t default_rows);

// QUENLAR_SCROLLBACK and QUENLAR_SCROLLBACK_REPLAY.
ScrollbackSettings read_scrollback_settings(WarningList& warnings, const EnvReader& env);

// The local address of SSH_CONNECTION ("client port server port"), when it
// has exactly four fields and the third is an IPv4 or IPv6 literal.
std::optional<std::string> bind_address_from_ssh(const std::optional<std::string>& connection);

// The warning line written when -s finds no usable SSH_CONNECTION.
std::string ssh_fallback_warning(std::string_view bind);

}  // namespace quenlar
