// Room for a large array asked for in huge pages where the system offers them on request. Plain C++ without
// OpenCASCADE, so the layers above the kernel use it too.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace korvel {

// Asks for the whole huge pages inside [data, data + bytes) to be backed by huge pages: a form of tens of
// thousands of faces fills arrays of tens or hundreds of megabytes once, and faulting them in page by page
// costs more than computing what goes in them. A system that declines leaves the ordinary pages, with the
// same contents.
inline void advise_huge_pages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = begin + bytes;
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1), last = end & ~(kHuge - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Reserves room for n elements of a vector or string and asks for huge pages for it.
template <class Container>
void reserve_large(Container& v, std::size_t n) {
  v.reserve(n);
  advise_huge_pages(v.data(), v.capacity() * sizeof(*v.data()));
}

}  // namespace korvel
