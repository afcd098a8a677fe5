// Room for a large array asked for in huge pages where the system offers them on request.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel {

// Reserves room for n elements and, when that room is large, asks for it to be backed by huge pages: a form
// of tens of thousands of faces fills arrays of tens of megabytes once, and faulting them in page by page
// costs more than computing what goes in them. Only the whole huge pages inside the room are asked for; a
// system that declines leaves the ordinary pages, with the same contents.
template <class T>
void reserve_large(std::vector<T>& v, std::size_t n) {
  v.reserve(n);
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
  const std::uintptr_t end = begin + v.capacity() * sizeof(T);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1), last = end & ~(kHuge - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace korvel
