#include "src/server/freed_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenlar {

void return_freed_memory() {
#if defined(__GLIBC__)
  (void)::malloc_trim(0);
#endif
}

}  // namespace quenlar
