// Giving freed memory back to the system: OpenCASCADE's own allocator pools and the TBB allocator's
// caches, which otherwise keep what a large rebuild once needed for the life of the process.
#include <Standard.hxx>
#include <tbb/scalable_allocator.h>

#include "kernel/occt.h"

extern "C" void occt_release_free_memory(void) {
  (void)Standard::Purge();
  (void)scalable_allocation_command(TBBMALLOC_CLEAN_ALL_BUFFERS, nullptr);
}
