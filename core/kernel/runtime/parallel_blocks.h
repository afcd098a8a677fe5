// Work over many small independent items on the geometry kernel's worker threads, in blocks.
#pragma once

#include <OSD_Parallel.hxx>

#include <algorithm>
#include <cstddef>

namespace korvel::kernel {

// Calls `fn(from, to)` for consecutive blocks of the indices below n, on the kernel's worker threads unless
// `one_thread`. Each call must write only what its indices own, so the result does not depend on how the
// blocks are shared out; blocks, since one item is a few microseconds of work.
template <class Fn>
void for_each_block(std::size_t n, bool one_thread, const Fn& fn, std::size_t block = 256) {
  const int blocks = static_cast<int>((n + block - 1) / block);
  OSD_Parallel::For(
      0, blocks,
      [&](int b) {
        const std::size_t from = static_cast<std::size_t>(b) * block;
        fn(from, std::min(n, from + block));
      },
      one_thread || blocks < 2);
}

// for_each_block calling `fn(i)` for each index.
template <class Fn>
void for_each_index(std::size_t n, bool one_thread, const Fn& fn, std::size_t block = 256) {
  for_each_block(
      n, one_thread,
      [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) fn(i);
      },
      block);
}

}  // namespace korvel::kernel
