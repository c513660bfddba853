// Memory release through glibc, the only C library the program is built on,
// and huge-page advice through madvise.
#include "core/memory.h"

#include <cstdint>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace skill {

void returnFreedMemory() { malloc_trim(0); }

void adviseHugePages(std::string& buffer) {
#ifdef MADV_HUGEPAGE
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(buffer.data());
  const uintptr_t begin = (start + buffer.size() + page - 1) & ~(page - 1);
  const uintptr_t end = (start + buffer.capacity()) & ~(page - 1);
  if (begin < end) {
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#else
  (void)buffer;
#endif
}

}  // namespace skill
