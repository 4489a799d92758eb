/*
 * Builds what the commands show about the user's sessions. list_sessions asks each socket of the
 * folder for Info, parses the replies into SessionInfo records sorted newest first, and turns
 * sessions that stay silent or send unreadable replies into problem lines. session_to_resume picks
 * from that sorted list, and session_table, session_json and heard_text render it for people or
 * for JSON readers.
 */
#include "src/control/session_listing.hpp"

#include <algorithm>
#include <array>

#include "src/common/version.hpp"
#include "src/control/text_output.hpp"

namespace quenlar {
namespace {

std::string local_time_text(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // A time that localtime_r cannot break down is shown as "?".
  if (::localtime_r(&time, &parts) == nullptr) return "?";
  std::array<char, 32> text{};
  // Local time to the minute; the 32-byte buffer leaves room for this format.
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &parts);
  return text.data();
}

std::string address_text(const std::string& address, std::uint16_t port) {
  const bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace

SessionListing list_sessions(const std::string& folder, std::optional<pid_t> except,
                             std::chrono::milliseconds time) {
  std::vector<SessionSocket> sockets = session_sockets(folder);
  // Sockets of the excepted pid are dropped before any request is sent.
  if (except) std::erase_if(sockets, [&](const SessionSocket& s) { return s.pid == *except; });
  SessionListing listing;
  for (const auto& answer : ask_sessions(sockets, ControlVerb::Info, time)) {
    const std::string who = "session " + std::to_string(answer.pid);
    switch (answer.outcome) {
      // Stale and Gone sockets are left out without a problem line; only a silent session or an
      // unreadable reply is reported.
      case SessionAnswer::Outcome::Stale:
      case SessionAnswer::Outcome::Gone:
        break;
      case SessionAnswer::Outcome::Silent:
        listing.problems.push_back(who + " does not answer");
        break;
      case SessionAnswer::Outcome::Replied:
        if (auto info = session_info_from(answer.reply)) {
          listing.sessions.push_back(std::move(*info));
        } else {
          listing.problems.push_back(who + ": " + info.error().chain_text());
        }
        break;
    }
  }
  // Newest start first; when start times are equal, the higher pid comes first.
  std::ranges::sort(listing.sessions, [](const SessionInfo& a, const SessionInfo& b) {
    return a.started != b.started ? a.started > b.started : a.pid > b.pid;
  });
  return listing;
}

std::optional<SessionInfo> session_to_resume(const std::vector<SessionInfo>& sessions) {
  std::optional<SessionInfo> best;
  for (const auto& session : sessions) {
    // Attached sessions are passed over; a missing last_heard counts as -1, so any session heard
    // from beats one never heard from.
    if (!session.detached) continue;
    // Sessions come newest first, so among equals the first stays.
    if (!best || session.last_heard.value_or(-1) > best->last_heard.value_or(-1)) best = session;
  }
  return best;
}

std::string heard_text(std::optional<std::int64_t> last_heard, std::time_t now) {
  if (!last_heard) return "never";
  // A last_heard in the future counts as 0 seconds ago.
  const std::int64_t ago = std::max<std::int64_t>(0, now - *last_heard);
  struct Unit {
    std::int64_t seconds;
    const char* suffix;
  };
  constexpr std::array<Unit, 3> kUnits = {{{86400, "d"}, {3600, "h"}, {60, "m"}}};
  // The largest unit that fits, truncated: 7300 s gives "2h ago", 90 s gives "1m ago", and 59 s
  // falls through to "59s ago".
  for (const auto& unit : kUnits) {
    if (ago >= unit.seconds) return std::to_string(ago / unit.seconds) + unit.suffix + " ago";
  }
  return std::to_string(ago) + "s ago";
}

std::string session_table(const std::vector<SessionInfo>& sessions, std::time_t now) {
  if (sessions.empty()) return "";
  using Row = std::array<std::string, 8>;
  std::vector<Row> rows = {
      {"PID", "ADDRESS", "CLIENT", "HEARD", "STATE", "SIZE", "STARTED", "COMMAND"}};
  for (const auto& s : sessions) {
    // Every text that comes from a session goes through terminal_safe; pid, sizes, state and heard
    // text are made here.
    rows.push_back({std::to_string(s.pid), terminal_safe(address_text(s.address, s.port)),
                    terminal_safe(s.client.value_or("-")), heard_text(s.last_heard, now),
                    s.detached ? "detached" : "attached",
                    std::to_string(s.cols) + "x" + std::to_string(s.rows),
                    local_time_text(s.started), terminal_safe(s.command)});
  }
  std::array<std::size_t, 8> widths{};
  for (const auto& row : rows) {
    // Each column is as wide as its longest cell, header included.
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string table;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      table += row[i];
      // Two spaces follow each cell padded to its column's width; the last column is not padded,
      // so lines carry no trailing spaces.
      table.append(widths[i] - row[i].size() + 2, ' ');
    }
    table += row.back();
    table += '\n';
  }
  return table;
}

std::string session_json(const std::vector<SessionInfo>& sessions) {
  // An empty list is still written as a valid JSON array.
  if (sessions.empty()) return "[]\n";
  std::string json = "[\n";
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const SessionInfo& s = sessions[i];
    json += "  {\"pid\": " + std::to_string(s.pid);
    json += ", \"address\": " + json_string(s.address);
    json += ", \"port\": " + std::to_string(s.port);
    // A missing client or last_heard is written as null rather than left out, so every object has
    // the same keys.
    json += ", \"client\": " + (s.client ? json_string(*s.client) : std::string("null"));
    json += ", \"last_heard\": " + (s.last_heard ? std::to_string(*s.last_heard) : "null");
    json += std::string(", \"detached\": ") + (s.detached ? "true" : "false");
    json += ", \"cols\": " + std::to_string(s.cols);
    json += ", \"rows\": " + std::to_string(s.rows);
    json += ", \"started\": " + std::to_string(s.started);
    json += ", \"command\": " + json_string(s.command);
    json += ", \"version\": " + json_string(s.version);
    // A comma follows every object except the last.
    json += i + 1 < sessions.size() ? "},\n" : "}\n";
  }
  return json + "]\n";
}

std::string version_mismatch_text(pid_t pid, const std::string& theirs) {
  // Their version comes from the other session, so it is made terminal-safe; ours is printed as it
  // is.
  return "session " + std::to_string(pid) + " runs quenlar " + terminal_safe(theirs) +
         "; this is " + std::string(kVersion);
}

}  // namespace quenlar
