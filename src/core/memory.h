// Hands memory that the program has freed back to the system, and asks for
// large buffers to be backed by huge pages.
#pragma once

#include <cstddef>
#include <string>

namespace skill {

// Buffers from this size up are worth huge pages: the page faults of a
// fresh 32 MB buffer otherwise cost more than filling it.
inline constexpr size_t kHugePagesFrom = size_t{4} << 20;

// Asks for the unused capacity of `buffer` (from its size to its capacity)
// to be backed by transparent huge pages where the system gives them on
// request ("madvise" mode); does nothing elsewhere.
void adviseHugePages(std::string& buffer);

// Returns the pages of freed heap memory to the system. Memory freed in
// many small pieces between allocations that are still in use otherwise
// stays with the process, counted in its resident size, until the
// allocator reuses it. Costs a walk over the allocator's free lists.
void returnFreedMemory();

}  // namespace skill
