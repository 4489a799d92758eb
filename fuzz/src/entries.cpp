/*
 * Names each fuzz target's entry function in one static table; fuzz_entries hands out the whole
 * table and find_fuzz_entry looks one up by exact name.
 */
#include "fuzz/src/entries.hpp"

#include <algorithm>

#include "fuzz/src/e2e.hpp"
#include "src/control/control_protocol.hpp"
#include "vivo-core/src/fuzz.hpp"
#include "vt/src/imgfmt/fuzz.hpp"
#include "vt/src/screen/history/fuzz.hpp"
#include "vt/src/screen/fuzz.hpp"

namespace quenlar::fuzz {

namespace {

constexpr FuzzEntry kEntries[] = {
    {"datagram_open", fuzz_one_datagram_open},
    {"reassembly", fuzz_one_reassembly},
    {"instruction", fuzz_one_instruction},
    {"user_message", fuzz_one_user_message},
    {"compression_roundtrip", fuzz_one_compression_roundtrip},
    {"screen", screen::fuzz_one},
    {"imgfmt", imgfmt::fuzz_one},
    {"e2e", fuzz_one_e2e},
    {"history_codec", history::fuzz_one},
    {"control", fuzz_control_line},
};

}  // namespace

std::span<const FuzzEntry> fuzz_entries() { return kEntries; }

const FuzzEntry* find_fuzz_entry(std::string_view name) {
  // Projects each entry onto its name, so the first entry with a matching name wins; the pointer
  // returned points into the static table and stays valid.
  const auto* found = std::ranges::find(kEntries, name, &FuzzEntry::name);
  return found == std::end(kEntries) ? nullptr : found;
}

}  // namespace quenlar::fuzz
