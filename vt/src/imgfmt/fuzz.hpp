#pragma once
// Entry for fuzzing the image decoders: any bytes, never a crash, bounded time
// and memory.

#include <string_view>

namespace quenlar::imgfmt {

// Runs every decoder of this layer (probe, full decode, zlib) on the bytes.
void fuzz_one(std::string_view bytes);

}  // namespace quenlar::imgfmt
