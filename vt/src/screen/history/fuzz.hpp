#pragma once
// Entry for fuzzing the packed history rows: the bytes describe rows (every
// attribute, link and cluster ids, wide cells, any character, a fill); each
// row packed and read back must give the same cells, a history of them must
// read back the same rows however many of them it has packed, and a remap of
// their ids must change them as it changes the plain rows. Faults go through
// check(), so they end the process as a fuzzer expects.

#include <string_view>

namespace quenlar::history {

// The first byte sets how full the attribute table is before the rows come
// (so that sets are also written into the rows themselves); the rest, read
// a few bytes per cell, gives the rows.
void fuzz_one(std::string_view bytes);

}  // namespace quenlar::history
