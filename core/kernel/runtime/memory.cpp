// Giving freed memory back to the system: OpenCASCADE's own allocator pools and the TBB allocator's
// caches, which otherwise keep what a large rebuild once needed for the life of the process; and the note that an
// allocation failed.
#include "kernel/runtime/memory.h"

#include <tbb/scalable_allocator.h>
#include <Standard.hxx>

#include <atomic>

#include "kernel/occt.h"

namespace korvel::kernel {

namespace {
std::atomic<bool> g_ran_out_of_memory{false};
}  // namespace

void note_out_of_memory() { g_ran_out_of_memory.store(true); }
bool ran_out_of_memory() { return g_ran_out_of_memory.load(); }

}  // namespace korvel::kernel

extern "C" void occt_note_out_of_memory(void) { korvel::kernel::note_out_of_memory(); }
extern "C" int occt_ran_out_of_memory(void) { return korvel::kernel::ran_out_of_memory() ? 1 : 0; }

extern "C" void occt_release_free_memory(void) {
  (void)Standard::Purge();
  (void)scalable_allocation_command(TBBMALLOC_CLEAN_ALL_BUFFERS, nullptr);
}
