#pragma once
// Test support: the usable size of a block from the C allocator, as the
// platform's C runtime reports it (posix_block_size.cpp,
// windows_block_size.cpp).

#include <cstddef>

namespace quenlar::testing {

std::size_t block_size(void* block);

}  // namespace quenlar::testing
