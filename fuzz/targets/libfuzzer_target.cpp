// One libFuzzer program, built once per entry with QUENLAR_FUZZ_TARGET naming
// the entry it runs.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/src/check.hpp"
#include "fuzz/src/entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quenlar::fuzz::FuzzEntry* const entry = quenlar::fuzz::find_fuzz_entry(QUENLAR_FUZZ_TARGET);
  quenlar::check(entry != nullptr, "no fuzz entry is named " QUENLAR_FUZZ_TARGET);
  entry->run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
