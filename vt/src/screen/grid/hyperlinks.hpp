#pragma once
// OSC 8 hyperlinks: interning a link into the Screen's table, picking the id=
// parameter, and the compaction that renumbers every cell that refers to one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// Longest URI and id an OSC 8 may set; longer ones close the link instead, so
// one sequence cannot make the table (and every snapshot of it) huge.
inline constexpr std::size_t kHyperlinkUriLimit = 2083;
inline constexpr std::size_t kHyperlinkIdLimit = 250;

// The value of the first "id=" piece among the ":"-separated parameters (which
// may be empty); absent when there is none.
std::optional<std::string_view> find_link_id_param(std::string_view params);

// One compaction in progress: the old entries and, per old id, the new id
// (0 until first use).
struct LinkCompaction {
  std::vector<std::string> old_uris;
  std::vector<std::string> old_ids;
  std::vector<std::uint32_t> remap;
  HyperlinkTable* table = nullptr;  // the table being rebuilt (not owned)
};

// The new id of an old one; moves the old entry into the new table on its
// first use. 0 and ids beyond the old table give 0.
std::uint32_t remap_link_id(LinkCompaction& state, std::uint32_t old_id);

// The OSC 8 payload ("params;uri"): sets pen_link to the link, or to 0 when
// the URI is empty or either part is too long. The id is stored only when the
// link_ids feature is on.
void osc_hyperlink(Screen& screen, std::string_view payload);

}  // namespace quenlar
