/*
 * Relays what the shell asked for by comparing the new State with the one the client last held,
 * writing each changed item straight into `out`. Whether a prompt start was relayed is passed on
 * to the status step, which then treats busy entries as already dropped by the client.
 */
#include "src/state/relayed_items.hpp"

#include <algorithm>
#include <string_view>

#include "src/state/state.hpp"
#include "vt/src/screen/diff/writers.hpp"

namespace quenlar {

namespace {

constexpr std::string_view kPromptStart = "\x1b]133;A";

// OSC 133 entries new to the client; returns whether one is a prompt start.
bool append_osc133(std::string& out, const State& now, const State& old, bool incremental) {
  // Nothing to send with no log or no entry counted yet.
  if (!now.osc133_log || now.osc133_log->empty() || now.osc133_count == 0) return false;
  const Osc133Log& log = *now.osc133_log;
  const std::uint64_t len = std::min<std::uint64_t>(log.size(), now.osc133_count);
  // Only the newest entries are kept: with count 25 and a log of 10, len is 10 and the kept
  // entries are numbers 16 to 25.
  const std::uint64_t oldest = now.osc133_count - len + 1;  // number of the log's first kept entry
  std::uint64_t from = now.osc133_count;                     // fresh start: only the newest
  if (incremental) {
    if (now.osc133_count <= old.osc133_count) return false;
    // Skips entries the client already saw and any already gone from the log: old count 20 gives
    // from 21.
    from = std::max(old.osc133_count + 1, oldest);
  }
  bool prompt = false;
  // A log longer than the count holds the counted entries at its tail: log of 10, count 4 gives
  // skip 6, so entry 1 is read at index 6.
  const std::size_t skip = log.size() - static_cast<std::size_t>(len);
  for (std::uint64_t n = from; n <= now.osc133_count; ++n) {
    const SharedBytes& entry = log[skip + static_cast<std::size_t>(n - oldest)];
    if (!entry) continue;
    out.append(*entry);
    if (std::string_view(*entry).starts_with(kPromptStart)) prompt = true;
  }
  return prompt;
}

// Payload 4;0 with no progress, else 4;state and ;percent when known, such as 4;1;50, sent as OSC
// 9.
void append_progress(std::string& out, const std::optional<ProgressUpdate>& p) {
  std::string payload = "4;";
  if (!p) {
    payload += '0';
  } else {
    diff::push_decimal(payload, p->state);
    if (p->percent) {
      payload += ';';
      diff::push_decimal(payload, *p->percent);
    }
  }
  diff::push_osc(out, "9", payload);
}

void append_status(std::string& out, const std::vector<StatusEntry>& now, const std::vector<StatusEntry>& old,
                   bool incremental, bool prompt_started) {
  const auto write_all = [&] {
    for (const StatusEntry& e : now) diff::push_osc(out, "7501", e.text);
  };
  if (!incremental) {
    write_all();
    return;
  }
  // At a prompt start the client drops its busy entries itself, as the
  // emulator does.
  const auto kept = [&](const StatusEntry& e) {
    return !(prompt_started && (e.state == "working" || e.state == "blocked"));
  };
  bool any_old = false;
  bool gone = false;
  // If a kept old entry has no entry of the same id now, the list is cleared and resent whole.
  for (const StatusEntry& o : old) {
    if (!kept(o)) continue;
    any_old = true;
    if (std::none_of(now.begin(), now.end(), [&](const StatusEntry& e) { return e.id == o.id; })) gone = true;
  }
  // No old entry left: the client's list is empty, so everything is sent.
  if (!any_old) {
    write_all();
    return;
  }
  if (gone) {
    diff::push_osc(out, "7501", "state=clear");
    write_all();
    return;
  }
  // Otherwise only entries that are new or whose text changed are resent.
  for (const StatusEntry& e : now) {
    const bool same = std::any_of(old.begin(), old.end(),
                                  [&](const StatusEntry& o) { return kept(o) && o.id == e.id && o.text == e.text; });
    if (!same) diff::push_osc(out, "7501", e.text);
  }
}

}  // namespace

void append_relayed_items(std::string& out, const State& now, const State& old, bool incremental,
                          bool title_forced) {
  const ShellIntegration& ni = now.screen->integration;
  const ShellIntegration& oi = old.screen->integration;
  // Sent on any change, even to empty, or after a full redraw when not empty.
  if (ni.title != oi.title || (title_forced && !ni.title.empty())) {
    out.append("\x1b]2;");
    out.append(ni.title);
    out.push_back('\a');
  }
  // One BEL stands for however many bells rang since the old state.
  if (now.bell_count > old.bell_count) out.push_back('\a');
  // Here and for OSC 9 and 777, only the latest write is relayed even if the count rose by
  // several.
  if (now.clipboard_count > old.clipboard_count && now.clipboard_last) {
    out.append("\x1b]52;");
    out.append(now.clipboard_last->selection);
    out.push_back(';');
    out.append(now.clipboard_last->data);
    out.push_back('\a');
  }
  if (now.osc9_count > old.osc9_count && now.osc9_last) out.append(*now.osc9_last);
  if (now.osc777_count > old.osc777_count && now.osc777_last) out.append(*now.osc777_last);
  const bool prompt_started = append_osc133(out, now, old, incremental);
  // A fresh start sends these only when present; an incremental update sends any change, including
  // to none.
  if (incremental ? ni.osc7_uri != oi.osc7_uri : !ni.osc7_uri.empty()) diff::push_osc(out, "7", ni.osc7_uri);
  if (incremental ? ni.progress != oi.progress : ni.progress.has_value()) append_progress(out, ni.progress);
  append_status(out, ni.status_entries, oi.status_entries, incremental, prompt_started);
}

}  // namespace quenlar
