// Memory the process has freed, given back to the system.
#pragma once

namespace platform {

// Hands the pages of freed memory back to the system, where its allocator
// keeps them otherwise: for a program that frees a large part of what it
// holds before a second stage, so that the second's peak does not stand on
// the first's. Does nothing where the allocator gives pages back itself.
void ReturnFreeMemory();

} // namespace platform
