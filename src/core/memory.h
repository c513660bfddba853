// Hands memory that the program has freed back to the system.
#pragma once

namespace skill {

// Returns the pages of freed heap memory to the system. Memory freed in
// many small pieces between allocations that are still in use otherwise
// stays with the process, counted in its resident size, until the
// allocator reuses it. Costs a walk over the allocator's free lists.
void returnFreedMemory();

}  // namespace skill
