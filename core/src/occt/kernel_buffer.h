// KernelBuffer: a buffer that the kernel layer allocated, released through it exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/occt.h"

namespace korvel {

// Owns one block of kernel memory by pointer and length, and hands it back through occt_free. It
// can be moved but not copied, and a move empties the source, so a single object frees the block.
// Pointers from data() hold until the buffer is reset, destroyed or assigned to.
class KernelBuffer {
 public:
  KernelBuffer() = default;
  KernelBuffer(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  KernelBuffer(KernelBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  KernelBuffer& operator=(KernelBuffer&& other) noexcept {
    // Without this test a self-move would free the block and leave the buffer empty.
    if (this != &other) {
      reset();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  KernelBuffer(const KernelBuffer&) = delete;
  KernelBuffer& operator=(const KernelBuffer&) = delete;
  ~KernelBuffer() { reset(); }

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::vector<std::uint8_t> copy() const {
    return size_ == 0 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(data_, data_ + size_);
  }
  void reset() {
    if (data_ != nullptr) occt_free(data_);
    data_ = nullptr;
    size_ = 0;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace korvel
