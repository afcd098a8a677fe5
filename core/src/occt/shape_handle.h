// ShapeHandle: the core's owner of one registry entry, released through the kernel layer exactly once.
#pragma once

#include <cstdint>
#include <utility>

#include "common/result.h"

namespace korvel {

class ShapeHandle {
 public:
  ShapeHandle() = default;
  // Takes ownership of an id the kernel layer has just issued (0 makes an empty owner).
  explicit ShapeHandle(std::uint32_t id) : id_(id) {}
  ShapeHandle(ShapeHandle&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  ShapeHandle& operator=(ShapeHandle&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ShapeHandle(const ShapeHandle&) = delete;
  ShapeHandle& operator=(const ShapeHandle&) = delete;
  ~ShapeHandle() { reset(); }

  std::uint32_t id() const { return id_; }
  // The id as the flat interface passes it.
  int raw() const { return static_cast<int>(id_); }
  explicit operator bool() const { return id_ != 0; }

  // Releases the entry now; the owner is empty afterwards.
  void reset();
  // Gives up ownership without releasing; the caller becomes responsible for the id.
  [[nodiscard]] std::uint32_t detach() { return std::exchange(id_, 0); }

  // A second, independent owner of the same shape (occt_copy_handle).
  Result<ShapeHandle> copy() const;

 private:
  std::uint32_t id_ = 0;
};

// Wraps a returned id: 0 becomes the kernel's error text.
Result<ShapeHandle> adopt_handle(int id);

}  // namespace korvel
