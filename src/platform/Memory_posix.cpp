#include "Memory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc's

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void ReturnFreeMemory() {
#if defined(__GLIBC__)
    // Every arena, not only the main one: the reading threads' arenas hold
    // much of what was freed.
    malloc_trim(0);
#endif
}

} // namespace platform
