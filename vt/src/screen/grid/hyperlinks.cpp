// The hyperlink table: interning, compaction and the OSC 8 pen update.

#include "vt/src/screen/grid/hyperlinks.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "vt/src/screen/grid/row_ids.hpp"

namespace quenlar {

namespace {

// The table is compacted once it holds this many entries or twice as many as
// after the last compaction, whichever is more, so compaction cost is
// amortised over the links added since.
constexpr std::uint64_t kLinkCompactionFloor = 8192;

}  // namespace

std::optional<std::string_view> find_link_id_param(std::string_view params) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = params.find(':', start);
    const std::size_t length = end == std::string_view::npos ? std::string_view::npos : end - start;
    const std::string_view piece = params.substr(start, length);
    if (piece.size() >= 3 && piece.substr(0, 3) == "id=") return piece.substr(3);
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::uint32_t remap_link_id(LinkCompaction& state, std::uint32_t old_id) {
  if (old_id == 0 || old_id > state.remap.size()) return 0;
  std::uint32_t& slot = state.remap[old_id - 1];
  if (slot != 0) return slot;
  // Each old entry moves at most once: its slot answers every later use.
  state.table->uris.push_back(std::move(state.old_uris[old_id - 1]));
  state.table->ids.push_back(std::move(state.old_ids[old_id - 1]));
  slot = static_cast<std::uint32_t>(state.table->uris.size());
  return slot;
}

std::uint32_t Screen::intern_hyperlink(std::string_view id, std::string_view uri) {
  if (uri.empty()) return 0;
  HyperlinkTable& links = tables.links;
  std::pair<std::string, std::string> key{std::string(id), std::string(uri)};
  if (const auto it = links.index.find(key); it != links.index.end()) return it->second;
  if (links.uris.size() >= std::max(kLinkCompactionFloor, 2 * links.live_after_compaction)) compact_hyperlinks();
  links.uris.push_back(key.second);
  links.ids.push_back(key.first);
  const auto new_id = static_cast<std::uint32_t>(links.uris.size());
  links.index.emplace(std::move(key), new_id);
  return new_id;
}

void Screen::compact_hyperlinks() {
  HyperlinkTable& links = tables.links;
  LinkCompaction state;
  state.old_uris = std::move(links.uris);
  state.old_ids = std::move(links.ids);
  state.remap.assign(state.old_uris.size(), 0);
  state.table = &links;
  links.uris.clear();
  links.ids.clear();
  links.index.clear();

  // First use decides the new numbering: grid, saved grid, history (oldest
  // first), then the pen. A cell keeps its link in its style, which becomes
  // the style with the new id: styles are shared with other Screens, so no
  // entry of the table changes.
  const IdRemap remap = [&state](std::uint32_t id) { return remap_link_id(state, id); };
  for (std::int32_t r = 0; r < rows(); ++r) {
    if (row(r).holds_ids()) remap_row_link_styles(write_row(r), styles(), remap);
  }
  for (Row& saved : content.saved_grid) remap_row_link_styles(saved, styles(), remap);
  content.history.remap_links(remap);
  cursor.pen_link = remap_link_id(state, cursor.pen_link);

  for (std::size_t i = 0; i < links.uris.size(); ++i) {
    links.index.emplace(std::make_pair(links.ids[i], links.uris[i]), static_cast<std::uint32_t>(i + 1));
  }
  links.live_after_compaction = links.uris.size();
}

void osc_hyperlink(Screen& screen, std::string_view payload) {
  const std::size_t semi = payload.find(';');
  // Without a ";" there are neither parameters nor a URI: the link ends.
  const std::string_view params = semi == std::string_view::npos ? std::string_view{} : payload.substr(0, semi);
  const std::string_view uri = semi == std::string_view::npos ? std::string_view{} : payload.substr(semi + 1);
  std::string_view id;
  if (screen.features.link_ids) id = find_link_id_param(params).value_or(std::string_view{});
  if (uri.size() > kHyperlinkUriLimit || id.size() > kHyperlinkIdLimit) {
    screen.cursor.pen_link = 0;
    return;
  }
  screen.cursor.pen_link = screen.intern_hyperlink(id, uri);
}

}  // namespace quenlar
