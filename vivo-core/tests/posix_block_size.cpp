/*
 * Reports how many bytes a malloc block can really hold.
 */
#include <malloc.h>

#include "vivo-core/tests/block_size.hpp"

namespace quenlar::testing {

std::size_t block_size(void* block) { return ::malloc_usable_size(block); }

}  // namespace quenlar::testing
