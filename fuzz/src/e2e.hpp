#pragma once
// The end-to-end differential entry: the session an input describes
// (fuzz/src/e2e_session.hpp gives the input's layout), with each server
// message read and applied to client Screens that must then show what the
// host shows. A divergence goes through check(), so it ends the process as a
// fuzzer expects of a crash.

#include <cstdint>
#include <optional>
#include <string_view>

#include "vt/src/screen/grid/style_table.hpp"

namespace quenlar::fuzz {

// A style table that deduplicates 64 styles and collects after every 64 new
// ones, so single inputs cross collections and reach the spare entries,
// which the usual table reaches only after thousands of styles, more than
// one input holds. The fuzz build's sessions keep it; elsewhere
// fuzz_one_e2e keeps the usual table, as the corpus replay expects.
inline constexpr StyleTableLimits kCollectingStyleLimits{64, 64};
inline constexpr bool kFuzzBuildCollectsStyles = QUENLAR_FUZZ_SMALL_STYLE_TABLE;

void fuzz_one_e2e(std::string_view bytes);

// The same with the host's style table of these limits (none: the usual
// one); returns how many collections that table ran.
std::uint64_t run_e2e_differential(std::string_view bytes, std::optional<StyleTableLimits> style_limits);

}  // namespace quenlar::fuzz
