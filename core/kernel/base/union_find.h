// Sets joined by a parent per element: an element's set is named by its root.
#pragma once

#include <cstddef>
#include <vector>

namespace korvel::kernel {

// The root of x's set, halving the path to it on the way.
template <class T>
T root_of(std::vector<T>& parent, T x) {
  while (parent[static_cast<std::size_t>(x)] != x) {
    parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
    x = parent[static_cast<std::size_t>(x)];
  }
  return x;
}

}  // namespace korvel::kernel
