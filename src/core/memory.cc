// Memory release through glibc, the only C library the program is built on.
#include "core/memory.h"

#include <malloc.h>

namespace skill {

void returnFreedMemory() { malloc_trim(0); }

}  // namespace skill
