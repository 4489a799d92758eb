#pragma once
// Every fuzz entry by the name of its target: the libFuzzer programs call
// one of them, and the corpus replay test calls each on the files of its
// folder fuzz/corpus/<name>/.

#include <span>
#include <string_view>

namespace quenlar::fuzz {

struct FuzzEntry {
  std::string_view name;
  void (*run)(std::string_view bytes);
};

std::span<const FuzzEntry> fuzz_entries();

// nullptr for a name that no entry has.
const FuzzEntry* find_fuzz_entry(std::string_view name);

}  // namespace quenlar::fuzz
